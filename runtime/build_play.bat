@echo off
rem Builds snes_play.exe, the player, from the C that "codegen --all" wrote
rem in this folder; run it from this folder.
rem Needs Visual Studio Build Tools (or Visual Studio with its C++ tools) and
rem the SDL2 development package for Visual Studio (SDL2-devel-x.y.z-VC.zip):
rem set SDL2_DIR to that package's SDL2-x.y.z folder, the one with include
rem and lib.
setlocal

if "%SDL2_DIR%"=="" (
    echo error: set SDL2_DIR to the folder of the SDL2 development package ^(with include and lib^)
    exit /b 2
)

rem Outside a Visual Studio prompt, look for the newest installation with the
rem x64 compiler and take its environment ("call" keeps the quotes of the
rem path, which has parentheses in it).
set "VSWHERE=%ProgramFiles(x86)%\Microsoft Visual Studio\Installer\vswhere.exe"
where cl >nul 2>nul
if errorlevel 1 if exist "%VSWHERE%" (
    for /f "usebackq delims=" %%i in (`call "%VSWHERE%" -latest -products * -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 -property installationPath`) do call "%%i\VC\Auxiliary\Build\vcvars64.bat" >nul
)
where cl >nul 2>nul
if errorlevel 1 (
    echo error: Visual Studio Build Tools not found; run this from an "x64 Native Tools Command Prompt"
    exit /b 2
)

if not exist obj mkdir obj
set "GAME_C="
if exist game\*.c set "GAME_C=game\*.c /I game"

cl /nologo /MP /O2 /TC /std:c11 /DSNES_RT_TICK /I. /I"%SDL2_DIR%\include" rom_*.c snes_entry.c play\snes_play.c %GAME_C% /Fe:snes_play.exe /Fo:obj\ /link /LIBPATH:"%SDL2_DIR%\lib\x64" SDL2.lib
if errorlevel 1 exit /b 1

copy /y "%SDL2_DIR%\lib\x64\SDL2.dll" . >nul
echo built snes_play.exe
exit /b 0
