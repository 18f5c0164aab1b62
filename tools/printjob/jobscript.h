// The job script of the print runner: a small line format.
//
//   # comment (any word starting with "#" that is no #RRGGBB colour)
//   driver pclxl|postscript          the printer: the PCL XL one (default)
//                                    or the PostScript one
//   printer c550|fax                 the PCL XL printer: the colour laser
//                                    printer (default) or its fax side
//   fax "NUMBER" ["NAME"]            a destination of a fax job, in the
//                                    printer's send list; the job's number
//                                    of destinations (0x017C) follows them
//   dialog type ID "text"            what the user does in the dialog the
//   dialog click ID                  job shows (the print-time prompt), in
//   dialog select ID INDEX           order, on its control ID; without
//                                    these lines the dialog is cancelled
//   document "Name"                  the document name
//   orientation portrait|landscape   public DEVMODE fields
//   paper a4|letter|legal|a5
//   copies N
//   color on|off
//   duplex none|long|short
//   margins LEFT TOP RIGHT BOTTOM    the user's own margins of the job's
//                                    paper, in tenths of a millimetre, as
//                                    the full-scale printing page stores
//                                    them; the job then uses them (0x0183)
//   set ID VALUE                     any DEVMODE or printer-data setting:
//                                    ID a number (0x0127 or 295) or the
//                                    setting's name in the model file
//                                    ("Pages per Sheet"); VALUE a number
//                                    or a quoted text. On the PostScript
//                                    printer NAME is a plug-in option
//                                    ("$JobType"), a core or PPD feature
//                                    ("%PagePerSheet", "InputSlot") or a
//                                    printer-data value ("OEMSupportJCL")
//   fault "LINE"                     a line of the simulated printer's
//                                    fault script (pjlprinter --help), as
//                                    --fault gives it
//   substitute "Face" "Device font"  the printer's TrueType substitution
//                                    table gets the pair, as the printer
//                                    sheet's TrueType Substitution dialog
//                                    stores it
//   page                             starts a page; everything up to
//   end                              "end" is drawn on it
//   rect X Y W H #RRGGBB              a filled rectangle
//   line X1 Y1 X2 Y2 #RRGGBB WIDTH
//   polygon fill|stroke #RRGGBB X,Y X,Y ...
//   text X Y SIZE #RRGGBB "text" [face "Name"] [angle DEG] [bold] [italic]
//                                    TrueType text in an installed face
//                                    (default DejaVu Sans), turned
//                                    counter-clockwise by DEG degrees;
//                                    Arial, Helvetica, Courier New and
//                                    Times New Roman print in the
//                                    metric-compatible faces installed
//                                    for them (Liberation Sans, Mono, Serif)
//   devtext X Y SIZE #RRGGBB FACE "text"
//                                    text in the printer's device font
//                                    FACE (1, 2, ... as the driver lists them)
//   image X Y W H [bits 1|8|24] [to DW DH] [mirror]
//                                    a gradient bitmap of W by H pixels at
//                                    1, 8 (palette) or 24 bits, drawn
//                                    DW by DH (stretched), mirrored
//   bezier #RRGGBB WIDTH X,Y X,Y X,Y X,Y ...   a stroked Bezier curve
//   clip X Y W H | clip none         the clip of the commands that follow
//   jpeg X Y W H [parts N] [interrupted]
//                                    a JPEG handed to the printer as it is
//                                    (escape 0x1072) in N parts; with
//                                    "interrupted" a rectangle is drawn
//                                    between its first two parts
//   resetdc [portrait|landscape]     (between pages) the next page starts
//                                    after ResetDC, in that orientation
//
// Coordinates are pixels at 600 dots per inch from the printable area's top
// left corner; the runner lays them out in the logical resolution the device
// reports, as an application does, so that the driver's zoom shows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace printjob {

struct Command {
  enum Kind { Rect, Line, Polygon, Text, DevText, Image, Bezier, Clip, Jpeg } kind;
  std::vector<int32_t> n;  // the numbers, in the order written
  uint32_t color = 0;   // 0x00BBGGRR
  bool fill = false;
  std::u16string text;
  std::u16string face;  // text: the face, empty for the default
  int angle = 0;        // text: degrees
  bool bold = false, italic = false;
  int bits = 24;        // image: bits per pixel
  int32_t destWidth = 0, destHeight = 0;  // image: 0 for the source size
  bool mirror = false;
  int parts = 1;        // jpeg
  bool interrupted = false;
  int line = 0;
};

struct Page {
  std::vector<Command> commands;  // empty when the script was read without them
  bool resetBefore = false;       // ResetDC ahead of the page
  short resetOrientation = 0;
  size_t textAt = 0;  // where the page's first line after "page" starts in the script
  int lineNo = 0;     // the number of its "page" line
};

// One `set` line. The ID is 0 when the line names the setting; the runner
// finds the name in the model file.
struct Setting {
  uint16_t id = 0;
  std::u16string name;
  bool isText = false;
  int64_t number = 0;
  std::u16string text;
  int line = 0;
};

// A fax destination as the printer's send list holds it.
struct FaxDestination {
  std::u16string number, name;
  int line = 0;
};

// One thing the user does in a dialog.
struct DialogAction {
  enum Kind { Type, Click, Select } kind = Click;
  int control = 0;
  std::u16string text;
  int index = 0;
  int line = 0;
};

struct Job {
  bool postscript = false;
  bool fax = false;  // printer fax
  std::u16string document = u"Document";
  short orientation = 0, paper = 0, copies = 0, color = 0, duplex = 0;  // 0: the printer's default
  std::string devmodeFile;        // the settings a sheet handed back, the start of the job's; empty: the driver's default
  std::vector<Setting> settings;  // in script order: a later line wins
  std::vector<std::pair<std::u16string, std::u16string>> substitutes;  // TrueType face, device font
  std::vector<std::string> faults;  // the printer's fault script, in order
  bool ownMargins = false;
  int32_t margins[4] = {};  // left, top, right, bottom
  std::vector<FaxDestination> destinations;
  std::vector<DialogAction> dialog;
  std::vector<Page> pages;
};

// Parses a script; false with a message naming the line on error. Without
// keepCommands the pages' drawing commands are checked but not kept: a long
// job's script is then held as its text, and each page is read again from
// it (ReadPageCommands) when it prints.
bool ParseScript(const std::string &text, Job *job, std::string *error, bool keepCommands = true);

// The drawing commands of one page of the script it was parsed from.
bool ReadPageCommands(const std::string &text, const Page &page, std::vector<Command> *out, std::string *error);

}  // namespace printjob
