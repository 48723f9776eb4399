#!/usr/bin/env bash
# Writes the WIN.INI and SYSTEM.INI keys the programs read into a Wine prefix,
# so that nothing depends on the machine's locale or on Wine's defaults.
set -eu
prefix=$1
win=$prefix/drive_c/windows
mkdir -p "$win"
printf '%s\r\n' \
  '[windows]' 'device=' \
  '[intl]' 'iCountry=1' 'iCurrDigits=2' 'iNegCurr=0' 'sCurrency=$' 'sDecimal=.' 'sThousand=,' 'sList=,' \
  'iTime=0' 'iTLZero=0' 's1159=AM' 's2359=PM' 'sTime=:' 'sDate=/' 'sShortDate=M/d/yy' \
  'sLongDate=dddd, MMMM d, yyyy' \
  '[Kandelwick]' 'EnableAuxPrintf=No' > "$win/win.ini"
printf '%s\r\n' '[boot]' 'language.dll=' > "$win/system.ini"
