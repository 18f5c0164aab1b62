// The description of the compiler's text format.
#include "tools/dddc.h"

namespace dddc {

// Returns the usage and language reference as one string literal. The literal has static storage,
// so the pointer stays valid for the whole run and the caller must neither free it nor write
// through it. Nothing is computed or read here, so calls can come at any time and give the same
// text. Nothing in this function ties the text to the code that reads sources, so a change to a
// category, field, value form or format limit has to be made here by hand as well.
const char *HelpText() {
  // The raw literal keeps quotes, backslashes and line breaks as typed, so \n in the escape list
  // stays two characters. It ends at the first closing parenthesis directly followed by a double
  // quote, so that pair must not occur in the text. The stars in the table are lower limits:
  // format 0x0300 reaches the * fields but not ** or ***, while 0x1600 is above all three.
  return R"(usage: dddc [-o DIR] SOURCE
Compiles a model description into its model-description file and, when the
source has a second file, its linked file, written into DIR (default: the
current directory) under the names the source gives.

The source is free-form text; '#' starts a comment. Numbers are decimal or
0x hexadecimal. Texts are "..." in UTF-8 (characters of code page 1252),
with \" \\ \n \t and \xHH escapes.

  file "NAME.DDD"            starts a file: the first is the main file, a
                             second one is its linked file
  description "..."          header texts (64 bytes each; version 24)
  version "ORVU:1.2.3"
  model "..."
  linked "NAME.DDD"          linked-file name; omit for none
  format 0x1600              format version (gates the optional fields)
  key N = VALUE              printer-information key N (0 is computed):
                             a number for a key of one numeric item, a
                             stored string for a key of one sized item,
                             [v, v, ...] for a key whose count is in the
                             file; keys not given are zero or empty
  CATEGORY ID { FIELD = VALUE ... }
                             a record; fields not given are zero or empty
  link CATEGORY ID           (main file) a table entry for a record of the
                             linked file

Stored strings: "text" (inverted ANSI), res(KIND, ID) (string ID of the
KIND-th resource DLL of key 35), raw hex"..." (bytes as given), none.
Typed values: flag N, short N, word N, long N, dword N, fm N (type 10),
byte N, float R, str STRING, font hex"..", group INDEX, none, or
typed(TYPE, SIZE, hex"..") written exactly as given.
Items: (COMPARE, SETTING, VALUE); conditions: (COMPARE, SETTING, VALUE, B).
Blobs: hex"0a0b..", file "path" (beside the source), zeros(N).
Lists: [a, b, ...].

Categories and their fields, in file order (* from format 0x0200,
** from 0x0400, *** from 0x0500):
  devoption, docoption: name display default sizerange items cons1 cons2
                        icon description**
  intray, outtray:      name size arg papers feeds duplex* description**
  constraint1/2:        target(ITEM) value message conditions solutions
  imagecond:            conditions x y image
  paper:                name byte size imageable margins portrait second
                        duplex* duplexsize* flag***
  font:                 name second substitutes[texts] texts[texts]
                        skipped(blob) metrics(blob) flag values**[values]
  image:                format first second skipped(blob) bitmap(blob:
                        the DIB; the 14-byte file header is added)
  devitem, docitem:     name category target sizerange cons1 cons2 value
                        icon
  zjcl:                 setting conditions command argument flag***
  family:               conditions first second data(blob)
  size:                 lower(X, Y) upper(X, Y)
  icon:                 data(blob)
  papertype:            name duplex description**
  group:                first type size values[numbers] | data(blob)
                        count
  favorite:             name skipped settings[(SETTING, VALUE)]
  query:                first second type size third flag fourth
                        queries[strings] values[values]
  trayindex:            conditions trays[(A, B, C)]
)";
}

}  // namespace dddc
