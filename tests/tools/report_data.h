// The sample reports' data and expected output, shared by the tests that
// print them through pellinor-tool and through the program: a device root
// holding the sample application with a few items, stock records,
// movements and their lines imported as an author imports them, and the files the
// reports must print, kept in tests/tools/expected/.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/temp_root.h"
#include "tools/tool_run.h"

inline std::string ExpectedReport(const std::string& name) {
    std::ifstream in(std::string(PELLINOR_SOURCE_DIR) + "/tests/tools/expected/" + name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReportData : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        Folder("My Documents");
        Import("items",
               "BOLT10,Bolt 10 mm,u,0.10,500,100\n"
               "NUT10,Nut 10 mm,u,0.05,1200.5,200\n"
               "WASH10,Washer 10 mm,u,0.02,80,100\n");
        Import("warehouses", "N1,North\nS1,Shop\n");
        Import("stock", "N1,BOLT10,300\nN1,NUT10,1000\nS1,BOLT10,200\nS1,WASH10,80\n");
        Import("movements", "000001,20240105,N1,I,Delivery\n000002,20240112,S1,O,To the shop\n");
        Import("movlines", "000001,1,BOLT10,10\n000001,2,NUT10,20\n000002,1,WASH10,5\n");
    }
    void Import(const std::string& file, const std::string& csv) {
        Write(file + ".csv", csv);
        int rc = -1;
        ToolRun("import --root '" + root + "' " + file + " '" + Linux(file + ".csv") + "'", &rc);
        ASSERT_EQ(rc, 0) << file;
    }
};
