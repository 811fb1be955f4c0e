// The texts of runtime errors.
#include <cstddef>

#include "runtime/core/runtime_errors.h"

namespace {
struct error_entry {
  uint32_t code;
  const char* message;
};

// The lookup compares codes one by one, so the order is free and gaps are allowed, but a repeated
// code would hide its later entry. Code 11 is absent because its text is in CRITICAL_ERRORS; no
// code appears in both tables.
constexpr error_entry ERROR_MESSAGES[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    // Memory-block errors: shown without "Continue?" and always fatal.
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
};

// Unlike error_entry, this carries a title as well, because the title can be the only thing that
// tells two entries apart: 502 and 503 share one text and differ in "#2" and "#3".
struct critical_entry {
  int32_t code;
  const char* title;
  const char* text;
};

// Shared by code 257 and by 502 to 518. Code 7 in ERROR_MESSAGES has its own literal, so a change
// here does not reach it.
constexpr const char* OUT_OF_MEMORY = "Out of memory";

// From 502 on, the number in the title is the code less 500, so 518 is "#18"; "#1" belongs to 257.
// Codes 260 and 261 have the same title and text, so the user cannot tell them apart.
constexpr critical_entry CRITICAL_ERRORS[] = {
    {11, "Critical Error", "Division by zero"},
    {256, "Critical Error", "Out of stack space"},
    {257, "Critical Error #1", OUT_OF_MEMORY},
    {259, "Critical Error", "Cannot find dynamic library file"},
    {260, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {261, "Critical Error", "Sub/Function does not exist in dynamic library"},
    {262, "Critical Error", "Function unavailable in NUBEX"},
    {263, "Critical Error", "Paths/Filename illegal in NUBEX"},
    {270, "Critical Error", "GL command called outside of the GL drawing routine"},
    {271, "Critical Error", "Program end called within the GL drawing routine"},
    {502, "Critical Error #2", OUT_OF_MEMORY},
    {503, "Critical Error #3", OUT_OF_MEMORY},
    {504, "Critical Error #4", OUT_OF_MEMORY},
    {505, "Critical Error #5", OUT_OF_MEMORY},
    {506, "Critical Error #6", OUT_OF_MEMORY},
    {507, "Critical Error #7", OUT_OF_MEMORY},
    {508, "Critical Error #8", OUT_OF_MEMORY},
    {509, "Critical Error #9", OUT_OF_MEMORY},
    {510, "Critical Error #10", OUT_OF_MEMORY},
    {511, "Critical Error #11", OUT_OF_MEMORY},
    {512, "Critical Error #12", OUT_OF_MEMORY},
    {513, "Critical Error #13", OUT_OF_MEMORY},
    {514, "Critical Error #14", OUT_OF_MEMORY},
    {515, "Critical Error #15", OUT_OF_MEMORY},
    {516, "Critical Error #16", OUT_OF_MEMORY},
    {517, "Critical Error #17", OUT_OF_MEMORY},
    {518, "Critical Error #18", OUT_OF_MEMORY},
};
}  // namespace

// The result is never null: it points to a string literal, which lives as long as the program and
// must not be freed.
const char* error_message(uint32_t code) {
  for (const error_entry& entry : ERROR_MESSAGES) {
    if (entry.code == code) return entry.message;
  }
  // Reached by every code not in ERROR_MESSAGES, including 0 and the critical ones: 11 gives this
  // text here, and "Division by zero" only through critical_error_text.
  return "Unprintable error";
}

// Both pointers are written without a null check when the code is found, so the caller must pass
// valid ones. The strings handed out are literals and are not the caller's to free.
bool critical_error_text(int32_t code, const char** title, const char** text) {
  for (const critical_entry& entry : CRITICAL_ERRORS) {
    if (entry.code == code) {
      *title = entry.title;
      *text = entry.text;
      return true;
    }
  }
  // title and text are left as they were, so the caller must test the result before using them.
  // Code 7 ends here although it has a message, because that message is in the other table.
  return false;
}
