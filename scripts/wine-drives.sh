# shellcheck shell=bash
# Sourced by the scripts that run Windows programs under Wine: a fresh Wine prefix whose drive
# letters are the test drives, and the drive table that the tests read from
# TUMBLELOAD_WINE_DRIVES. Needs $wine (the folder for the prefix, the drives and the table).

# The test drives: test letter, Wine's letter, kind code, ready or absent, Wine's drive type.
# C: is Wine's own system drive, so the tests' C: is M:. An absent drive is a letter whose
# folder does not exist: Wine still reports its kind, but it has no free space to show.
wine_test_drives=(
  "C M 2 ready hd"
  "E E 1 ready floppy"
  "F F 1 ready floppy"
  "G G 4 ready cdrom"
  "H H 1 ready floppy"
  "J J 4 absent cdrom"
  "K K 1 absent floppy"
  "L L 2 ready hd"
  "N N 3 ready network"
  "R R 5 ready ramdisk"
)

export WINEPREFIX=${wine:?the folder for the Wine prefix}/prefix
export WINEDEBUG=-all
# No Mono or Gecko installers, no menu entries on the host.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  if [[ -z "${KEEP_WINE_PREFIX:-}" ]]; then
    rm -rf "$WINEPREFIX"
  fi
}

# Windows programs see the host's / as Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Makes the prefix and its drive letters, and exports TUMBLELOAD_WINE_DRIVES.
prepare_wine_drives() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$wine"
  mkdir -p "$wine/drives"
  wine wineboot --init >"$wine/wineboot.log" 2>&1
  wineserver -w

  local table=$wine/drives.txt registry=$wine/drives.reg line test real kind state type letter
  local target
  {
    echo "# Written by scripts/wine-drives.sh."
    echo "folders $(windows_path "$wine/drives")"
  } >"$table"
  printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n' >"$registry"
  for line in "${wine_test_drives[@]}"; do
    read -r test real kind state type <<<"$line"
    letter=${real,,}
    if [[ $state == ready ]]; then
      target=$wine/drives/drive-$test
      mkdir -p "$target"
    else
      target=$wine/no-media-$letter
    fi
    ln -sfn "$target" "$WINEPREFIX/dosdevices/$letter:"
    printf '"%s:"="%s"\n' "$letter" "$type" >>"$registry"
    echo "drive $test $real $kind $state" >>"$table"
  done
  wine regedit /S "$(windows_path "$registry")" >/dev/null 2>&1
  # Wine's mount manager reads the letters and their types when it starts.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  export TUMBLELOAD_WINE_DRIVES
  TUMBLELOAD_WINE_DRIVES=$(windows_path "$table")
}

# Fonts for windows that Wine draws: Wine's own (without them Qt's dialog font falls back to
# one whose height hides the text of every line edit), and a Japanese font that Tahoma, the
# font of the title bars (bold in a normal window, regular in a tool window), links to.
install_wine_fonts() {
  local fonts=$WINEPREFIX/drive_c/windows/Fonts japanese=/usr/share/fonts/truetype/vlgothic
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/*.ttf "$fonts/"
  cp "$japanese/VL-Gothic-Regular.ttf" "$japanese/VL-PGothic-Regular.ttf" "$fonts/"
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
  wine reg add "$key\\Fonts" /v "VL Gothic (TrueType)" /t REG_SZ \
    /d VL-Gothic-Regular.ttf /f >/dev/null 2>&1
  wine reg add "$key\\Fonts" /v "VL PGothic (TrueType)" /t REG_SZ \
    /d VL-PGothic-Regular.ttf /f >/dev/null 2>&1
  local face
  for face in Tahoma "Tahoma Bold" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" "MS UI Gothic"; do
    wine reg add "$key\\FontLink\\SystemLink" /v "$face" /t REG_MULTI_SZ \
      /d 'VL-PGothic-Regular.ttf,VL PGothic\0VL-Gothic-Regular.ttf,VL Gothic' /f >/dev/null 2>&1
  done
  wineserver -w
}
