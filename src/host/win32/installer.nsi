; The installer of the Windows program: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\Vornix with a Start-menu entry and an uninstaller.
;   VornixSetup.exe              asks, then installs
;   VornixSetup.exe /S           installs silently
;   VornixSetup.exe /SILENT ...  as the program's updater starts it: silently, waits for the
;                                running program to end first and, with /CLOSEAPPLICATIONS,
;                                starts the updated program again
; Given by cmake/win32-installer.cmake: VERSION (1.0.1), BUILD (2), FILES (the generated list
; of files to install and remove), ICON, OUTFILE.
; A 64-bit installer for a 64-bit program (and Wine prefixes without 32-bit support run it).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"

!define PRODUCT "Vornix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vornix"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vornix"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.${BUILD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}+${BUILD}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}+${BUILD}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PRODUCT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vornix.exe"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var Restart

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/SILENT" $1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  StrCpy $Restart "0"
  ClearErrors
  ${GetOptions} $0 "/CLOSEAPPLICATIONS" $1
  ${IfNot} ${Errors}
    StrCpy $Restart "1"
  ${EndIf}
FunctionEnd

; The updater ends the program right after starting this: its files stay in use a moment longer.
Function WaitForProgram
  StrCpy $2 0
  ${DoWhile} $2 < 60
    ${IfNot} ${FileExists} "$INSTDIR\vornix.exe"
      Return
    ${EndIf}
    ClearErrors
    FileOpen $3 "$INSTDIR\vornix.exe" a
    ${IfNot} ${Errors}
      FileClose $3
      Return
    ${EndIf}
    Sleep 500
    IntOp $2 $2 + 1
  ${Loop}
FunctionEnd

Section "Install"
  Call WaitForProgram
  SetOverwrite on
  !define INSTALL_FILES
  !include "${FILES}"
  !undef INSTALL_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\vornix.exe" "" "$INSTDIR\vornix.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vornix.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  ${If} $Restart == "1"
    Exec '"$INSTDIR\vornix.exe"'
  ${EndIf}
SectionEnd

; Removes what the installer put there, file by file: never a folder's other content.
Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !define UNINSTALL_FILES
  !include "${FILES}"
  !undef UNINSTALL_FILES
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
