; The Windows installer: the download's programs into Program Files\Quorvel, a Start menu
; entry for the application when it is built (starting in the user's Documents, where images
; are kept), and an uninstaller registered in Add/Remove Programs that takes away exactly
; those files. It speaks the five languages of the programs (the system's, else English)
; and carries version information as the programs do. The packet driver is not part of it: a page
; and the README say to install it first. tools/windows/package.sh runs it:
;
;   makensis -DVERSION=V -DFIXED_VERSION=A.B.C.D -DSTAGE=FOLDER -DOUTFILE=SETUP.exe
;            -DCATALOGUES=NSH -DICON=ICO [-DWITH_APP] quorvel.nsi
;
; FOLDER holds what the zip holds (README.txt, LICENSE.txt, the .exe files, the catalogues
; under locale); NSH the macros that install and remove those catalogues; ICO the programs'
; icon; WITH_APP when quorvel.exe is among them.
!ifndef VERSION | FIXED_VERSION | STAGE | OUTFILE | CATALOGUES | ICON
  !error "VERSION, FIXED_VERSION, STAGE, OUTFILE, CATALOGUES and ICON are defined by package.sh"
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

; As the programs' own (res/windows/program.rc.in) and the About box.
VIProductVersion "${FIXED_VERSION}"
VIFileVersion "${FIXED_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "Quorvel"
VIAddVersionKey /LANG=0 "CompanyName" "Veltra"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2000 Veltra"
VIAddVersionKey /LANG=0 "FileDescription" "Quorvel ${VERSION} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${FIXED_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${FIXED_VERSION}"

!include MUI2.nsh
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TITLE "$(QvFinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(QvFinishText)"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(QvShowReadme)"
!define MUI_FINISHPAGE_TEXT_LARGE
; The licence grants; it asks for no agreement to install or to run the programs.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(QvLicenceBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the one taken where Windows speaks none of them.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Italian"

LangString QvFinishTitle ${LANG_ENGLISH} "Quorvel is installed"
LangString QvFinishTitle ${LANG_GERMAN} "Quorvel ist installiert"
LangString QvFinishTitle ${LANG_SPANISH} "Quorvel está instalado"
LangString QvFinishTitle ${LANG_FRENCH} "Quorvel est installé"
LangString QvFinishTitle ${LANG_ITALIAN} "Quorvel è installato"
LangString QvFinishText ${LANG_ENGLISH} "Before the first use, install the packet driver Npcap from https://npcap.com/ with its $\"WinPcap API-compatible Mode$\". Without it the programs say $\"Npcap is not installed$\" and open no adapter.$\r$\n$\r$\nThe command line: quorvel-cli.exe --help in $INSTDIR."
LangString QvFinishText ${LANG_GERMAN} "Installieren Sie vor der ersten Verwendung den Pakettreiber Npcap von https://npcap.com/ mit seinem $\"WinPcap API-compatible Mode$\". Ohne ihn melden die Programme $\"Npcap ist nicht installiert$\" und öffnen keinen Adapter.$\r$\n$\r$\nDie Kommandozeile: quorvel-cli.exe --help in $INSTDIR."
LangString QvFinishText ${LANG_SPANISH} "Antes del primer uso, instale el controlador de paquetes Npcap de https://npcap.com/ con su $\"WinPcap API-compatible Mode$\". Sin él los programas dicen $\"Npcap no está instalado$\" y no abren ningún adaptador.$\r$\n$\r$\nLa línea de órdenes: quorvel-cli.exe --help en $INSTDIR."
LangString QvFinishText ${LANG_FRENCH} "Avant la première utilisation, installez le pilote de paquets Npcap depuis https://npcap.com/ avec son $\"WinPcap API-compatible Mode$\". Sans lui les programmes disent $\"Npcap n'est pas installé$\" et n'ouvrent aucun adaptateur.$\r$\n$\r$\nLa ligne de commande : quorvel-cli.exe --help dans $INSTDIR."
LangString QvFinishText ${LANG_ITALIAN} "Prima del primo uso installare il driver di pacchetti Npcap da https://npcap.com/ con la sua $\"WinPcap API-compatible Mode$\". Senza di esso i programmi dicono $\"Npcap non è installato$\" e non aprono alcuna scheda di rete.$\r$\n$\r$\nLa riga di comando: quorvel-cli.exe --help in $INSTDIR."
LangString QvShowReadme ${LANG_ENGLISH} "Show the README"
LangString QvShowReadme ${LANG_GERMAN} "Die README anzeigen"
LangString QvShowReadme ${LANG_SPANISH} "Mostrar el README"
LangString QvShowReadme ${LANG_FRENCH} "Afficher le README"
LangString QvShowReadme ${LANG_ITALIAN} "Mostra il README"
LangString QvLicenceBottom ${LANG_ENGLISH} "Quorvel is free software under these terms. You need not accept them to install or run it, only to pass it on or change it."
LangString QvLicenceBottom ${LANG_GERMAN} "Quorvel ist freie Software unter diesen Bedingungen. Sie müssen sie nicht annehmen, um es zu installieren oder auszuführen, nur um es weiterzugeben oder zu ändern."
LangString QvLicenceBottom ${LANG_SPANISH} "Quorvel es software libre bajo estos términos. No necesita aceptarlos para instalarlo o ejecutarlo, solo para distribuirlo o modificarlo."
LangString QvLicenceBottom ${LANG_FRENCH} "Quorvel est un logiciel libre sous ces conditions. Vous n'avez pas à les accepter pour l'installer ou l'exécuter, seulement pour le redistribuer ou le modifier."
LangString QvLicenceBottom ${LANG_ITALIAN} "Quorvel è software libero secondo questi termini. Non occorre accettarli per installarlo o eseguirlo, solo per ridistribuirlo o modificarlo."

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
  ; The device emulator of earlier downloads, which served no device here.
  Delete "$INSTDIR\veltra-sim.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  !insertmacro InstallCatalogues
!ifdef WITH_APP
  File "${STAGE}\quorvel.exe"
  ; A shortcut starts in $OUTDIR: the Documents of whoever starts it, where images are kept,
  ; not the program's folder, which a user cannot write. Set as text, not made here.
  StrCpy $OUTDIR "%USERPROFILE%\Documents"
  CreateShortcut "$SMPROGRAMS\Quorvel.lnk" "$INSTDIR\quorvel.exe" "" "$INSTDIR\quorvel.exe" 0
  SetOutPath "$INSTDIR"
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
  WriteRegStr HKLM "${UNINST_KEY}" Publisher "Veltra"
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
