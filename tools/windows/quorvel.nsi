; The Windows installer: the download's programs into Program Files\Quorvel, a Start menu
; entry for the application when it is built, and an uninstaller registered in Add/Remove
; Programs that takes away exactly those files. The packet driver is not part of it: a page
; and the README say to install it first. tools/windows/package.sh runs it:
;
;   makensis -DVERSION=V -DSTAGE=FOLDER -DOUTFILE=SETUP.exe -DCATALOGUES=NSH -DICON=ICO
;            [-DWITH_APP] quorvel.nsi
;
; FOLDER holds what the zip holds (README.txt, LICENSE.txt, the .exe files, the catalogues
; under locale); NSH the macros that install and remove those catalogues; ICO the programs'
; icon; WITH_APP when quorvel.exe is among them.
!ifndef VERSION | STAGE | OUTFILE | CATALOGUES | ICON
  !error "VERSION, STAGE, OUTFILE, CATALOGUES and ICON are defined by package.sh"
!endif
!include "${CATALOGUES}"

; The programs are 64-bit: so is the installer, which gives it the 64-bit Program Files and
; the registry's 64-bit view without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel"
Name "Quorvel ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Quorvel ${VERSION}"
InstallDir "$PROGRAMFILES64\Quorvel"
; An installed version is replaced where it is.
InstallDirRegKey HKLM "${UNINST_KEY}" InstallLocation

!include MUI2.nsh
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TITLE "Quorvel is installed"
!define MUI_FINISHPAGE_TEXT "Before the first use, install the packet driver Npcap from https://npcap.com/ with its $\"WinPcap API-compatible Mode$\". Without it the programs say $\"Npcap is not installed$\" and open no adapter.$\r$\n$\r$\nThe command line: quorvel-cli.exe --help in $INSTDIR."
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the README"
!define MUI_FINISHPAGE_TEXT_LARGE
; The licence grants; it asks for no agreement to install or to run the programs.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Quorvel is free software under these terms. You need not accept them to install or run it, only to pass it on or change it."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The Start menu entry is every user's, as the programs are.
Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section
  SetOutPath "$INSTDIR"
  File "${STAGE}\quorvel-cli.exe"
  File "${STAGE}\veltra-sim.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  !insertmacro InstallCatalogues
!ifdef WITH_APP
  File "${STAGE}\quorvel.exe"
  CreateShortcut "$SMPROGRAMS\Quorvel.lnk" "$INSTDIR\quorvel.exe" "" "$INSTDIR\quorvel.exe" 0
  !define ICON_EXE quorvel.exe
!else
  !define ICON_EXE quorvel-cli.exe
  ; Installed over a download that had the application: its uninstaller, replaced below,
  ; was the only one to know of it.
  Delete "$INSTDIR\quorvel.exe"
  Delete "$SMPROGRAMS\Quorvel.lnk"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINST_KEY}" DisplayName "Quorvel"
  WriteRegStr HKLM "${UNINST_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" Publisher "Quorvel"
  WriteRegStr HKLM "${UNINST_KEY}" DisplayIcon "$INSTDIR\${ICON_EXE},0"
  WriteRegStr HKLM "${UNINST_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" UninstallString "$\"$INSTDIR\uninstall.exe$\""
  WriteRegStr HKLM "${UNINST_KEY}" QuietUninstallString "$\"$INSTDIR\uninstall.exe$\" /S"
  WriteRegDWORD HKLM "${UNINST_KEY}" NoModify 1
  WriteRegDWORD HKLM "${UNINST_KEY}" NoRepair 1
  SectionGetSize 0 $0
  WriteRegDWORD HKLM "${UNINST_KEY}" EstimatedSize $0
SectionEnd

; The files one by one, and the folder only when it is then empty: what a user put there
; stays.
Section "Uninstall"
  Delete "$INSTDIR\quorvel-cli.exe"
  Delete "$INSTDIR\veltra-sim.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  !insertmacro RemoveCatalogues
!ifdef WITH_APP
  Delete "$INSTDIR\quorvel.exe"
  Delete "$SMPROGRAMS\Quorvel.lnk"
!endif
  DeleteRegKey HKLM "${UNINST_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
