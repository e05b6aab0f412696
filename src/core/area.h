// The temporary string area: a stack of text entries over one buffer. Every
// operation that makes new text pushes one entry; callers take a mark before
// a piece of work and release it afterwards, or release it keeping one
// result (AreaKeep). No heap calls after AreaInit.
//
// The discipline every operation follows:
//   uint16_t mark = AreaMark();
//   ... build intermediate texts ...
//   return AreaKeep(mark, result);   // or AreaRelease(mark) before a status
#pragma once

#include <cstdint>

#include "core/types.h"

ErrorCode AreaInit();
ErrorCode AreaClose();
uint16_t AreaMark();
uint16_t AreaRelease(uint16_t mark);   // returns the resulting top
StrRef AreaPush(uint16_t len);         // uninitialised entry, or {null,145}
ErrorCode AreaAlloc(uint16_t len, uint8_t fill);    // fill 255 = none
char* AreaAllocPtr(uint16_t len, uint8_t fill);     // null on failure
StrRef AreaAllocStr(uint16_t len, uint8_t fill);    // error text on failure
ErrorCode AreaCopy(StrRef s);
ErrorCode AreaConcat(StrRef a, StrRef b);
StrRef AreaTop();                      // {null,0} when the area does not exist
StrRef AreaKeep(uint16_t mark, StrRef s);
uint16_t AreaFreeBytes();              // capped at 0xfffe; 0xffff when not reachable
StrRef AreaRest();                     // writable view of the free text
ErrorCode AreaRoom(uint16_t n);        // 145 when n more entries do not fit
int32_t AreaInt();                     // top entry as a 32-bit value (see area.cpp)
