; SPDX-License-Identifier: GPL-3.0-or-later
; The per-user installer: no administrator rights. The program goes to the
; user's program folder, the sample data to %APPDATA%\Frasalinda where no file
; of that name is there yet, and the Start-menu entry works in that folder.
; The uninstaller leaves the user's files.
;
;   makensis -DVERSION=1.0 -DSTAGE=<folder with the zip's files> -DOUTFILE=<setup.exe> -DICON=<.ico> frasalinda.nsi

; A 64-bit installer for a 64-bit program (and for Wine without its 32-bit part).
Target amd64-unicode
!include MUI2.nsh

!ifndef VERSION & STAGE & OUTFILE & ICON
  !error "Give VERSION, STAGE, OUTFILE and ICON with -D"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Frasalinda"

Name "Frasalinda"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Frasalinda"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartFromDataFolder
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"

Section "Frasalinda" SectionProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}/frasalinda.exe"
  File "${STAGE}/LEEME.txt"
  File "${STAGE}/LICENCIA.txt"
  WriteUninstaller "$INSTDIR\desinstalar.exe"

  ; The sample, never over the user's own files.
  CreateDirectory "$APPDATA\Frasalinda"
  SetOutPath "$APPDATA\Frasalinda"
  SetOverwrite off
  File "${STAGE}/biblio.vlr"
  File "${STAGE}/sign.vlr"
  SetOverwrite on

  ; A shortcut's working folder is the output path when it is made.
  CreateShortcut "$SMPROGRAMS\Frasalinda.lnk" "$INSTDIR\frasalinda.exe" "" "$INSTDIR\frasalinda.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Frasalinda"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Ve-LoRu"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\frasalinda.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Abrir Frasalinda al entrar en Windows" SectionStartup
  SetShellVarContext current
  SetOutPath "$APPDATA\Frasalinda"
  CreateShortcut "$SMSTARTUP\Frasalinda.lnk" "$INSTDIR\frasalinda.exe" "" "$INSTDIR\frasalinda.exe" 0
SectionEnd

Function StartFromDataFolder
  SetOutPath "$APPDATA\Frasalinda"
  Exec '"$INSTDIR\frasalinda.exe"'
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Frasalinda.lnk"
  Delete "$SMSTARTUP\Frasalinda.lnk"
  Delete "$INSTDIR\frasalinda.exe"
  Delete "$INSTDIR\LEEME.txt"
  Delete "$INSTDIR\LICENCIA.txt"
  Delete "$INSTDIR\desinstalar.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; %APPDATA%\Frasalinda stays: the user's signature, quotes and firma.txt.
SectionEnd
