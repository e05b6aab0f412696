// The numbers of record actions: what a read by key answers, how it may be
// widened, and how a move is asked for. The data files speak them, and so do
// the functions that walk their own lists the same way (SORT$) and the record
// action names of the function list.
#pragma once

#include <cstdint>

// ReadStatus values (below 122; 122 and above are ErrorCodes).
constexpr uint16_t kReadFound = 0;
constexpr uint16_t kReadNotFound = 1;  // on the next greater record, or before the first
constexpr uint16_t kReadEnd = 2;       // beyond the last record, or an empty file
constexpr uint16_t kReadBlank = 3;     // buffer blanked, no record
constexpr uint16_t kReadBadKey = 5;    // key 1 already present on an insert
constexpr uint16_t kReadRepeated = 6;  // inserted; another record has the same current key
// Not written: another program changed or deleted the record since it was
// read (a shared database), so that writing it would overwrite theirs.
constexpr uint16_t kReadChanged = 7;

// Read flags.
constexpr uint16_t kReadPrepare = 0x01;      // not found: a blank record carrying the key value
constexpr uint16_t kReadNextGreater = 0x02;  // accept the next greater record

// Move flags: the bits 0x34 select the move.
constexpr uint16_t kMoveSelect = 0x34;
constexpr uint16_t kMoveFirst = 0x24;
constexpr uint16_t kMoveLast = 0x20;
constexpr uint16_t kMoveNext = 0x10;
constexpr uint16_t kMovePrevious = 0x14;
constexpr uint16_t kMoveBlank = 0x01;     // blank the buffer without moving
constexpr uint16_t kMoveClamp = 0x02;     // read the record of a clamped position
constexpr uint16_t kMoveBackward = 0x04;  // range checks: walking backward
