// A fresh store with the system variables and the English locale
// parameters, and small helpers to read values back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"
#include "core/text_fixture.h"
#include "expr/variables.h"
#include "platform/platform.h"

// The locale parameters as start-up builds them: the number texts, a NUL,
// the date texts, a NUL, a space.
inline void SetLocale(const std::string& numbers, const std::string& dates) {
    std::string entry = numbers + '\0' + dates + '\0' + ' ';
    ASSERT_EQ(DynSet(kListGlobals, kGlobLocale,
                     StrMake(entry.data(), static_cast<uint16_t>(entry.size()))),
              0);
}

inline const char* kEnglishNumbers = ".,'0123456789.-D',' NY','  ,NO,YES'";
inline const char* kEnglishDates =
    "'January,February,March,April,May,June,July,August,September,October,November,December',"
    "'[M] [D],[Y]'";
// As a Spanish language module would give them: decimal comma, S for yes.
inline const char* kSpanishNumbers = ",.'0123456789,-D',' NS','  ,NO,SI'";
inline const char* kSpanishDates =
    "'Enero,Febrero,Marzo,Abril,Mayo,Junio,Julio,Agosto,Septiembre,Octubre,Noviembre,"
    "Diciembre','[D] de [M] de [Y]'";

// Today by the platform clock, not by the runtime's own date functions:
// format picks year (1$, four digits), month (2$), day (3$) and the year's
// last two digits (4$), for example "%1$04d%2$02d%3$02d" for YYYYMMDD.
inline std::string ClockToday(const char* format) {
    PlatSystemTime t;
    PlatGetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, format, t.year, t.month, t.day, t.year % 100);
    return text;
}
inline const char* kClockRaw = "%1$04d%2$02d%3$02d";
inline const char* kClockShortEnglish = "%2$02d-%3$02d-%4$02d";  // MM-DD-YY

inline void SetLanguage(const char* code) {
    ASSERT_EQ(DynSet(kListGlobals, kGlobLanguage, StrFromC(code)), 0);
}

// The runtime as the expression tests need it: the string lists store
// (made unless it is up), the system variables, the English locale and
// language.
inline void ValuesUp() {
    ASSERT_EQ(VarInitSystem(), 0);
    SetLocale(kEnglishNumbers, kEnglishDates);
    SetLanguage("EN");
}

// The value of a number, integer or array element read back (as held,
// x 10^_PRECIS for numbers), and of a text variable.
inline int32_t ReadNumber(const char* name) {
    uint16_t m = AreaMark();
    EXPECT_EQ(VarRead(T(name)), 0) << name;
    int32_t v = AreaInt();
    AreaRelease(m);
    return v;
}
inline std::string ReadText(const char* name) {
    uint16_t m = AreaMark();
    EXPECT_EQ(VarRead(T(name)), 0) << name;
    std::string v = S(AreaTop());
    AreaRelease(m);
    return v;
}

class ValuesTest : public ::testing::Test {
   protected:
    void SetUp() override {
        ValuesUp();
        mark_ = AreaMark();
    }
    void TearDown() override { AreaRelease(mark_); }

    static ErrorCode AssignNumber(const char* name, int32_t held) {
        uint16_t m = AreaMark();
        StrRef e = AreaPush(4);
        std::memcpy(e.ptr, &held, 4);
        ErrorCode r = VarAssign(T(name), e);
        AreaRelease(m);
        return r;
    }
    static ErrorCode AssignText(const char* name, const char* text) {
        uint16_t m = AreaMark();
        AreaCopy(T(text));
        ErrorCode r = VarAssign(T(name), AreaTop());
        AreaRelease(m);
        return r;
    }

    uint16_t mark_ = 0;
};
