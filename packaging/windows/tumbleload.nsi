; The Windows installer, made by scripts/package-windows with makensis (NSIS 3) from the folder that
; also becomes the zip. Defines given on makensis's command line:
;   VERSION      the program's version (0.1.0)
;   FILES        an include with the File commands for everything in STAGE
;   UNFILES      an include with the Delete and RMDir commands for the same files
;   ICON         the program's icon (.ico)
;   OUTFILE      the installer to write
;
; It installs for the current user by default (no administrator rights: %LOCALAPPDATA%\Programs)
; or, when asked and allowed, for all users (Program Files). The settings are the program's own
; business (%APPDATA%\Tumbleload for an installed program); the uninstaller removes exactly the
; files it installed and leaves the settings unless the user asks: the box on its components page
; or /REMOVESETTINGS when run silently (/S).
;
; Command line: /S silent, /CurrentUser or /AllUsers the install mode, /D=FOLDER the folder
; (last, unquoted); the uninstaller takes /S, /CurrentUser, /AllUsers and /REMOVESETTINGS.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "Tumbleload"
!define PUBLISHER "The Tumbleload developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tumbleload"
!define UNINSTALLER "uninstall.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "MIT License, see LICENSE.txt"

; Per user by default; an administrator may choose all users on the first page. At the level
; "Highest" a standard user runs the installer with no request for rights, and an administrator is
; asked by UAC: the same level holds for the uninstaller, which must be able to remove an install
; for all users from Program Files and HKLM.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
; A reinstall goes where the last one went, and the uninstaller finds the mode it was installed in.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

; The current user's folders for the settings and the locks, whichever the install mode.
Var UserSettings
Var UserLocal

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tumbleload.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(SettingsTop)"
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString SettingsSection ${LANG_ENGLISH} "Also remove my settings"
LangString SettingsSection ${LANG_JAPANESE} "設定も削除する"
LangString SettingsTop ${LANG_ENGLISH} \
  "The program's files are removed. Your settings stay in $UserSettings for a later installation unless you tick the box below."
LangString SettingsTop ${LANG_JAPANESE} \
  "プログラムのファイルを削除します。設定は、下のボックスをチェックしない限り、次のインストールのために $UserSettings に残ります。"
LangString SettingsDescription ${LANG_ENGLISH} \
  "Removes your Tumbleload settings, devices and options in $UserSettings. Leave it unticked to keep them for a later installation."
LangString SettingsDescription ${LANG_JAPANESE} \
  "$UserSettings にある Tumbleload の設定・デバイス・オプションを削除します。チェックしなければ、次にインストールしたときもそのまま使えます。"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Section "-Program"
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tumbleload.exe"

  ; Apps & features: in HKCU for the current user, in HKLM for all users (SetShellVarContext,
  ; which MultiUser sets, picks SHCTX).
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tumbleload.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" \
    '"$INSTDIR\${UNINSTALLER}" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; Only the files this installer put there: a folder that also holds the user's own files keeps
; them, and so keeps itself.
Section "-un.Program"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !include "${UNFILES}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

; The user's own settings are in the user's folder whichever way the program was installed.
Section /o "un.$(SettingsSection)" SectionRemoveSettings
  ; Never a folder other than the user's own (an unknown folder leaves nothing to remove).
  ${If} $UserSettings != ""
    RMDir /r "$UserSettings"
  ${EndIf}
  ; The lock files that the program keeps in the user's local folder.
  ${If} $UserLocal != ""
    RMDir /r "$UserLocal"
  ${EndIf}
SectionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  ; The user's own folder, also when all users' folders are in use for the program.
  SetShellVarContext current
  ${If} $APPDATA != ""
    StrCpy $UserSettings "$APPDATA\${PRODUCT}"
  ${EndIf}
  ${If} $LOCALAPPDATA != ""
    StrCpy $UserLocal "$LOCALAPPDATA\${PRODUCT}"
  ${EndIf}
  ${If} $MultiUser.InstallMode == "AllUsers"
    SetShellVarContext all
  ${EndIf}
  ; The settings box follows /REMOVESETTINGS, so that a silent uninstall can ask for it too.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionRemoveSettings}
  ${EndIf}
FunctionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionRemoveSettings} $(SettingsDescription)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END
