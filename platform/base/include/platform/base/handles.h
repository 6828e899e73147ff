#pragma once
// Opaque handle types shared by the platform modules. Each is a distinct pointer type, so a
// window cannot be passed where a device context is expected; every drawing object converts
// implicitly to HGDIOBJ, as callers of GDI expect. Declared once here so that headers of
// different modules can be included together.
struct HGDIOBJ__ {};
struct HPEN__ : HGDIOBJ__ {};
struct HBRUSH__ : HGDIOBJ__ {};
struct HBITMAP__ : HGDIOBJ__ {};
struct HRGN__ : HGDIOBJ__ {};
struct HPALETTE__ : HGDIOBJ__ {};
struct HFONT__ : HGDIOBJ__ {};
struct HDC__ {};
struct HENHMETAFILE__ {};
struct HWND__;

using HGDIOBJ = HGDIOBJ__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HBITMAP = HBITMAP__*;
using HRGN = HRGN__*;
using HPALETTE = HPALETTE__*;
using HFONT = HFONT__*;
using HDC = HDC__*;
using HENHMETAFILE = HENHMETAFILE__*;
using HWND = HWND__*;
// A loaded module: on Linux, a language bundle or a loaded library.
using HINSTANCE = void*;
using HMODULE = void*;
