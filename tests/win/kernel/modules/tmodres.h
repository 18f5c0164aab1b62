/* Holds one preprocessor constant, which stands for the integer 200. */
#define IDS_LONG 200
