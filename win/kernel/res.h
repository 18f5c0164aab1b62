// Resources of modules: the parser of the 32-bit .res format and the link
// between a module handle and its resource table. Not exported.
//
// A .res image is a sequence of entries, each DWORD-aligned:
//
//   offset  size  meaning
//   0       4     DataSize
//   4       4     HeaderSize (from offset 0 to the data, padding included)
//   8       var   TYPE: 0xFFFF then a WORD id, or a NUL-terminated UTF-16 name
//   var     var   NAME: the same form
//   var     0-2   padding to a DWORD boundary
//   +0      4     DataVersion
//   +4      2     MemoryFlags
//   +6      2     LanguageId
//   +8      4     Version
//   +12     4     Characteristics
//   Header  Data  the resource bytes, then padding to a DWORD boundary
//
// The first entry of every file is the empty one (DataSize 0, HeaderSize 32,
// type and name id 0), which also serves as its signature.
//
// Modules built with resources carry the same image in an ELF note (owner
// "ORVU", type kResNoteType) that the loader maps with the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "win/windows.h"

namespace host {

constexpr uint32_t kResNoteType = 0x53455255;  // "URES"
constexpr size_t kResHeaderMin = 32;

// A resource type or name: an integer id or a string kept folded to upper
// case, since names are matched without case.
struct ResName {
  bool isId = true;
  WORD id = 0;
  std::u16string str;
};

struct ResEntry {
  ResName type;
  ResName name;
  WORD lang = 0;
  const BYTE *data = nullptr;
  DWORD size = 0;
};

struct ResTable {
  std::vector<ResEntry> entries;
  // Built by ResParse so that a lookup does not scan every entry: the
  // entries of each type and name in file order, and the types present.
  std::unordered_map<std::u16string, std::vector<uint32_t>> byName;
  std::unordered_set<std::u16string> types;
};

// The keys of that index: a type alone, and a type with a name.
std::u16string ResKey(const ResName &type);
std::u16string ResKey(const ResName &type, const ResName &name);

// True when the bytes start with the empty entry that opens every .res file.
bool ResLooksLikeResFile(const void *p, size_t n);

// Parses a .res image that stays mapped while the table is used. Returns
// ERROR_SUCCESS, or ERROR_BAD_EXE_FORMAT for a file that is not a .res
// image or whose headers do not fit the bytes present; nothing outside the
// n bytes is ever read.
DWORD ResParse(const void *p, size_t n, ResTable *out);

// Finds the resource image in a module's note segments, given the bytes of
// one PT_NOTE segment. Returns false when there is none.
bool ResFindInNotes(const void *notes, size_t n, const void **img, size_t *imgLen);

// Finds the resource image of an ELF file image (a module mapped as a data
// file) through its program headers. Returns false when there is none.
bool ResFindInElfFile(const void *file, size_t n, const void **img, size_t *imgLen);

// The resource table of a module handle (NULL: the executable; the low bit
// set: a module mapped as a data file), parsed on first use and kept until
// the module is unloaded. Returns nullptr with the last error set
// (ERROR_INVALID_HANDLE, ERROR_RESOURCE_DATA_NOT_FOUND). The caller holds
// the loader lock (ModuleLock) for as long as it uses the table.
const ResTable *ModuleResources(HMODULE h);

// The loader lock, recursive: a module's entry point may load modules.
void ModuleLock();
void ModuleUnlock();

struct ModuleLockGuard {
  ModuleLockGuard() { ModuleLock(); }
  ~ModuleLockGuard() { ModuleUnlock(); }
  ModuleLockGuard(const ModuleLockGuard &) = delete;
  ModuleLockGuard &operator=(const ModuleLockGuard &) = delete;
};

}  // namespace host
