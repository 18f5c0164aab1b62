/* String IDs that resource scripts and code share. Plain defines only: the
   resource compiler reads this file too. */
#pragma once

/* File name of the settings DLL, in the string table of each deliverable
   that loads it. */
#define IDS_SETTINGS_DLL 32766
