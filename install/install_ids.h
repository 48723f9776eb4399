// The installer's resource numbers: string ids, dialog control ids and
// resource names, shared by install.rc and the code (plain macros for the
// resource compiler).
#pragma once

// Strings.
#define IDS_CAPTION 5
#define IDS_CLASS 6
#define IDS_ABOUT 7
#define IDS_NO_LOCAL_MEMORY 300
#define IDS_NO_LOCK_MEMORY 301
#define IDS_OPEN_ERROR 302
#define IDS_LIST_ERROR 303
#define IDS_READ_ERROR 304
#define IDS_WRITE_ERROR 305
#define IDS_CANCELLED 306
#define IDS_NEED_DRIVE 307
#define IDS_NO_PROGMAN 308
#define IDS_GROUP_MEMORY 309
#define IDS_NO_SHARE 310
#define IDS_FOLDER_TOO_LONG 311
#define IDS_PROGMAN_REFUSED 312
#define IDS_COPYING 400
#define IDS_ENGINE_SECTION 500
#define IDS_KEY_NETNAMEPATH 501
#define IDS_KEY_NETTYPE 502
#define IDS_KEY_USERNAME 503
#define IDS_KEY_MAXTABLES 504
#define IDS_KEY_RECBUFS 505
#define IDS_KEY_MAXLOCKS 506
#define IDS_KEY_SWAPSIZE 508
#define IDS_KEY_MAXFILES 509
#define IDS_KEY_SHARELOCAL 510
#define IDS_NO 511
#define IDS_USER_NAME 512
#define IDS_EXTENSIONS 750
#define IDS_KWD 751
#define IDS_HOMEDIR 752
#define IDS_README 800
#define IDS_MASTER 801
#define IDS_FILE_LIST 802
#define IDS_README_TITLE 803
#define IDS_PRODUCT 804

// Dialog controls.
#define IDC_FOLDER 500
#define IDC_CANCEL 600
#define IDC_CONTINUE_EXISTING 601
#define IDC_CHANGE_FOLDER 602
#define IDC_CONTINUE 603
#define IDC_TARGET_TEXT 604
#define IDC_FILE_TEXT 605
