// The data dictionary: the files, fields, keys and relations of an
// application, read once at start-up from its dictionary files, and the
// record buffer every open file owns, with the operations that read and
// write its fields.
//
// Numbering: files 1 to kDictMaxFiles in the order the dictionary defines
// them; fields and keys 1-based within their file; a field table and a key
// table hold the entries of all files, those of file f after those of files
// 1 to f-1. Names and folders live in the dictionary's own text pool, so the
// views in FileDef and FieldDef stay valid until the next DictRead or
// DictFree.
//
// Record-level operations take a file number of 0, or one above the number
// of files, as the current file (the system variable _CURFIL); field-level
// operations (FieldGet, FieldSet) take no default and check their file and
// field numbers.
//
// Every function returning StrRef gives a new StringArea entry unless its
// comment says "view".
#pragma once

#include <cstdint>

#include "core/types.h"
#include "expr/expr.h"

constexpr uint16_t kDictMaxFiles = 30;
constexpr uint16_t kKeyMaxSegments = 5;
constexpr uint16_t kDictLineMax = 512;  // a dictionary line is shorter than this

// Bits of system variables read here.
constexpr int16_t kAuxStatKeepCase = 0x8;  // _AUXSTAT: file names keep their case
constexpr int16_t kCompatNdxIndex = 0x2;   // _COMPAT: the index file is ".NDX"

// Items of the dictionary file name list, after the application prefix.
constexpr char kDictFileNames[] = "DICC.DAT,REL.DAT,RELUP.DAT,RELUPSQL.DAT,MENU.PPN";
enum DictFileItem : uint16_t {
    kDictFileStructures = 1,  // DICC.DAT
    kDictFileRelations,       // REL.DAT
    kDictFileRelUpdates,      // RELUP.DAT
    kDictFileRelUpdatesSql,   // RELUPSQL.DAT
    kDictFileMenu,            // MENU.PPN
};

// FilePathOf kinds (add kFileKindLower, paths.h, for a lower-case extension).
enum FilePathKind : uint16_t {
    kPathBareName = 1,  // the file name alone
    kPathData = 2,      // folder\name.FD
    kPathIndex = 3,     // folder\name.DIR (".NDX" with _COMPAT bit 0x2)
    kPathNdx = 4,       // folder\name.NDX
    kPathTemp = 5,      // folder\name.TMP, for reorganisation
    kPathText = 6,      // folder\name.TXT
    kPathNewTemp = 7,   // a new temporary file, remembered for removal
};

// Halves of a record buffer.

// Directions of RecordBufferCopy.
constexpr int kCopyCurrentToStored = 1;  // after a read
constexpr int kCopyStoredToCurrent = 2;  // to undo edits

struct FileDef {
    uint8_t number;  // 1 to 30
    uint8_t tag;     // two-digit number before the name in its line
    uint16_t fieldCount;
    uint16_t recordLength;  // sum of the field widths
    uint16_t keyCount;
    StrRef name;          // view; lower case unless _AUXSTAT bit 0x8
    StrRef folder;        // view; folder of its data and index files
    uint16_t firstField;  // index of its field 1 in the field table
    uint16_t firstKey;    // index of its key 1 in the key table
};

struct FieldDef {
    uint8_t file;     // owning file number
    uint16_t number;  // 1-based within the file
    uint16_t offset;  // byte offset in the record
    uint16_t width;   // bytes, at most 999
    char type;        // type letter (numbers and masks)
    StrRef name;      // view; as written, trailing blanks removed
};

struct KeySegment {
    uint16_t start;  // 0-based byte offset in the record
    uint16_t length;
};

struct KeyDef {
    uint16_t segmentCount;  // 1 to 5
    KeySegment segments[kKeyMaxSegments];
};

// A resolved field reference FIELD{FILE}; field 0 is the whole file.
struct FieldRef {
    uint8_t file;
    uint16_t field;
    uint16_t offset;
    uint16_t width;
    char type;
    ErrorCode status;  // 0 or the error of the reference
};

// A file's relation lines, each appended as ":" and the text after the
// line's first ":". Block-owned; read by the data-file control.
struct RelationText {
    char* text;
    uint16_t length;
    uint16_t capacity;
};

// A file's record buffer: current image then stored image, each of the
// file's record length. Null data until the file is opened.
struct RecordBuffer {
    char* data;
    uint16_t length;  // twice the record length
};

// Called for every file the dictionary defines, so that the file's control
// slot is reset; installed by the data-file control.
using DictFileDefinedFn = void (*)(uint16_t file);

constexpr uint16_t kDictPrefixMax = 8;
constexpr uint16_t kDictFolderMax = 260;

// The whole dictionary. One exists; DictRead fills it, DictFree empties it.
struct FileDictionary {
    uint16_t fileCount;
    FileDef files[kDictMaxFiles];  // files[i] is file i + 1
    FieldDef* fields;              // fieldCount entries, block-owned
    uint16_t fieldCount;
    uint16_t fieldCapacity;
    KeyDef* keys;  // keyCount entries, block-owned
    uint16_t keyCount;
    uint16_t keyCapacity;
    uint16_t lastKeyedFile;                 // last file that received a key, 0 at start
    RelationText relations[kDictMaxFiles];  // relations[i] belongs to file i + 1
    void* pool;                             // chain of blocks holding names and folders
    RecordBuffer buffers[kDictMaxFiles];
    DictFileDefinedFn fileDefined;  // null: nothing to reset
    char prefix[kDictPrefixMax];    // the application prefix the dictionary was read with
    uint16_t prefixLength;
    char dataFolder[kDictFolderMax];  // the data folder of files without a folder of their own
    uint16_t dataFolderLength;
};

extern FileDictionary gDict;

// ---- Reading ------------------------------------------------------------------
// Reads the prefix's "DICC.DAT" and then "REL.DAT", each looked for as the bare
// name and then in each folder of the comma list folders. An empty folder in
// a file line means dataFolder. The dictionary is emptied first. Returns 0 or
// the first error, which is noted (module DataFile) with a detail text that
// names the file and line: 164 when DICC.DAT is found nowhere (the name and
// the folder list in brackets); 161 for more than 30 files, fields when 30
// exist, or a key or relation line of a file that does not exist; 146 for a
// line of kDictLineMax bytes or more; 163 for a malformed line (a numeric
// column that is not all digits, a line too short for its kind, a key line
// without segments or with more than five, a key beyond its record); 168 for
// a record longer than half the largest text; 129 for an include of a
// dictionary already being read, or nested too deep.
ErrorCode DictRead(StrRef folders, StrRef prefix, StrRef dataFolder);
// Installs the functions over the data files in the function list (FILEFIND,
// KEY$...). Start-up does, so that they answer also before or without a
// dictionary; a dictionary read does too, for callers that read one without
// the start-up.
void DictInstallFunctions();
// The start-up step: DictRead from the application folder setting with the
// first two characters of shortName as prefix.
ErrorCode DictLoad(StrRef shortName, StrRef dataFolder);
// Where the last DictRead stopped: the dictionary file's path (view, valid
// until the next DictRead) and its 1-based line number; 0 when none.
uint16_t DictErrorLine(StrRef* path);
// Frees the tables, the pool and every record buffer, and deletes the
// temporary files FilePathOf kind 7 named.
void DictFree();

// ---- Files, fields, keys (views into the tables) ---------------------------------
uint16_t FileCount();
// The file for a record-level operation: file itself when 1 to FileCount(),
// else _CURFIL.
uint16_t FileResolve(uint16_t file);
const FileDef* DictFile(uint16_t file);                    // null outside 1 to FileCount()
const FieldDef* DictField(uint16_t file, uint16_t field);  // null when out of range
const KeyDef* DictKey(uint16_t file, uint16_t key);        // null when out of range
uint16_t FileFieldCount(uint16_t file);  // record-level numbering; 0 for a bad file
uint16_t FileRecordLength(uint16_t file);
uint16_t FileKeyCount(uint16_t file);
StrRef RelationTextOf(uint16_t file);  // view of ":line:line..."; empty when none
// View of the file's bare name (FilePathOf kind 1 without a copy); empty for
// a bad file. Fits VarAssignFileNumbers.
StrRef FileName(uint16_t file);

// Empty text: the current file; a first character of code 64 or below: the
// number it reads as; otherwise the file of that name (folded as stored), 0
// when unknown.
uint16_t FileFind(StrRef text);
// Field number of the exactly matching name, or 0xffff.
uint16_t FieldFind(uint16_t file, StrRef name);
// Parses FIELD{FILE}; errors (161, 147) are noted and carried in status.
FieldRef FieldRefParse(StrRef text);
// The field's text in the given half (view of the buffer), or an error text:
// 168 for a bad file or field, 169 for a file that was never opened.
StrRef FieldGet(uint16_t file, uint16_t field, uint16_t half);
// Formats value to the field's type and width and writes it into the current
// half; 168 when it does not fit or the numbers are bad, 169 when unopened.
ErrorCode FieldSet(uint16_t file, uint16_t field, StrRef value);
// Gives every number field of the current half that holds blanks the value
// zero in its own form (⟨0.00⟩): what a form saves is a number in each of
// its number fields, even one left untouched. With keepKey1 the fields of
// key 1 are left as they are, so that an update never moves a record on
// file to another key. 0, or the error of FieldSet.
ErrorCode RecordNumbersGiven(uint16_t file, bool keepKey1 = false);
// NAME{n}.
StrRef FieldQualifiedName(uint16_t file, uint16_t field);

// ---- Keys --------------------------------------------------------------------------
// The key value of a record image: its segments' bytes in order.
StrRef KeyValue(uint16_t file, uint16_t key, const char* image);
// Writes the key value of image into out (room for the key length); returns
// the length written. The store's searches use it without the area.
uint16_t KeyBuild(const KeyDef* key, const char* image, char* out);
// Sum of the lengths of the first min(n, segments) segments; n of 0 or 0xffff
// means all. 0 for a bad file or key.
uint16_t KeyLength(uint16_t file, uint16_t key, uint16_t segments);
// One field number per segment: the first field whose end lies beyond the
// segment's start. 141 when a segment lies beyond all fields; an empty list
// (*count 0) for a key of more than five segments.
ErrorCode KeyFields(uint16_t file, uint16_t key, uint16_t fields[kKeyMaxSegments], uint16_t* count);
// Spreads a key value over the key's fields, width by width, with FieldSet.
ErrorCode KeyToFields(uint16_t file, uint16_t key, StrRef value);

// ---- Paths -------------------------------------------------------------------------
StrRef FilePathOf(uint16_t file, uint16_t kind);

// ---- Record buffers (record-level file numbers) -------------------------------------
// (Re)allocates the file's buffer: twice the record length, all spaces.
ErrorCode RecordBufferAlloc(uint16_t file);
void RecordBufferFree(uint16_t file);
// View of the whole buffer (both halves), or an error text 169 when the
// buffer is not twice the record length.
StrRef RecordBufferOf(uint16_t file);
// Start of the given half, or null when the file was never opened.
char* RecordImage(uint16_t file, uint16_t half);
// 1 when the two halves differ, 0 when equal or unopened.
int RecordChanged(uint16_t file);
ErrorCode RecordBufferCopy(uint16_t file, int direction);
ErrorCode RecordBufferReset(uint16_t file);  // both halves spaces
