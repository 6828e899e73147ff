// The prolog dictionary `srdict` that the PostScript printer sends at the start of every
// document: operator aliases and the procedures that PostScript written for this printer uses.
// Language level 2. Pages are set up in device pixels with y down, so fonts are made with a
// negative vertical scale to stand upright.
#include "postscript.h"

namespace platform::gdi {

// Returns one constant string, the PostScript that defines srdict, a dictionary of short operator
// names and of procedures for colours, fonts, gradients, masks, patterns and embedded EPS. Its
// first helpers build the rest, so they must stay in front: d binds and defines, l gives an
// operator a second name, xd stores the top of the stack under a name. The text ends by taking
// srdict off the dictionary stack, so later PostScript has to put it back with srdict begin before
// the names resolve. Gradient and pattern arguments are kept under fixed names, so a second call
// overwrites those of the first.
const char* postScriptProlog() {
    // Everything up to the closing delimiter is PostScript, so notes inside need % and are part of
    // the string. c divides the top value and rolls it under the other two, three times, which
    // restores the order: 255 0 51 c sets 1 0 0.2. gf paints its bands from the largest to the
    // smallest, each over the middle of the one before; 4 bands take the mixes 0.875, 0.625, 0.375
    // and 0.125. setpat copies its values into the pattern dictionary because PaintProc runs
    // later, when the names may hold others. EndEPSF needs the save state and stack depths that
    // BeginEPSF stored.
    return R"PS(/srdict 160 dict def srdict begin
/d {bind def} bind def
/l {load def} bind def
/ec {exec def} bind def
/xd {exch def} bind def
/cp /closepath l /cup /currentpoint l /cs /currentscreen l /cv /curveto l /f /eofill l
/g /setgray l /gr /grestore l /gs /gsave l /ife /ifelse l /ix /index l /li /lineto l
/lc /setlinecap l /lj /setlinejoin l /m /moveto l /mx /matrix l /sm /setmatrix l
/np /newpath l /p /pop l /re /rotate l /rh /readhexstring l /rl /rlineto l /rm /rmoveto l
/rs /restore l /sc /scale l /sd /setdash l /ss /setscreen l /sv /save l /tr /translate l
/w /setlinewidth l /x /exch l /rf /rectfill l
/mcm {matrix currentmatrix} d
% r g b, each 0 to 255
/c {3 {255 div 3 1 roll} repeat setrgbcolor} d
/gd {255 div setgray} d
/bzcnt 0 def
/bzcl {/bzcnt 0 def} d
/s {stroke} d
% fonts: /name size ff; the size is kept as psz
/psz 0 def
/ff {/psz xd findfont [psz 0 0 psz neg 0 0] makefont setfont} d
/S {show} d
/A {ashow} d
/W {widthshow} d
/AW {awidthshow} d
% gradients: first and last colours (one grey value each when cml is 0, else three values
% 0 to 255), the centre as fractions of the path's box, the kind (0 linear, 2 to 5 radial,
% others rectangular), the angle, the band count (0 for 64) and a reference array, then gf.
/cml 1 def
/gmax {2 copy lt {exch} if pop} d
/gcol {/gft xd 0 1 2 {/gfi xd gc1 gfi get gc2 gfi get gc1 gfi get sub gft mul add} for setrgbcolor} d
/gf {
  pop /gfb xd /gfa xd /gfk xd /gfy xd /gfx xd
  cml 0 eq
    {255 div dup dup [4 1 roll] /gc2 xd 255 div dup dup [4 1 roll] /gc1 xd}
    {3 {255 div 3 1 roll} repeat [4 1 roll] /gc2 xd
     3 {255 div 3 1 roll} repeat [4 1 roll] /gc1 xd} ifelse
  gsave
  pathbbox /gy2 xd /gx2 xd /gy1 xd /gx1 xd
  clip newpath
  /gcx gx1 gx2 gx1 sub gfx mul add def
  /gcy gy1 gy2 gy1 sub gfy mul add def
  /gn gfb 0 le {64} {gfb 256 gt {256} {gfb} ifelse} ifelse def
  /gsn gfa sin def /gcs gfa cos def
  /gfar 0 def /gfad 0 def
  [gx1 gx2] {/gpx xd [gy1 gy2] {/gpy xd
    gpx gcx sub dup mul gpy gcy sub dup mul add sqrt gfar gmax /gfar xd
    gpx gcx sub gsn mul gpy gcy sub gcs mul add abs gfad gmax /gfad xd} forall} forall
  gn 1 sub -1 0 {
    /gb xd gb 0.5 add gn div gcol
    gfk 0 eq
      {gsave gcx gcy translate gfa neg rotate
       gfar neg gfad gb 1 add mul gn div neg gfar 2 mul gfad gb 1 add mul gn div 2 mul
       rectfill grestore}
      {gfk 2 ge gfk 5 le and
        {newpath gcx gcy gfar gb 1 add mul gn div 0 360 arc fill}
        {/gsf gb 1 add gn div def
         gcx gx1 gcx sub gsf mul add gcy gy1 gcy sub gsf mul add
         gx2 gx1 sub gsf mul gy2 gy1 sub gsf mul rectfill} ifelse} ifelse
  } for
  grestore newpath
} d
% one-bit image masks: the colour [r g b], the bits (a string, or a file they follow in), the
% width and height in bits, and whether the 1 bits (true) or the 0 bits (false) are painted,
% then 1bitmaskimage: the bits fill the unit square of user space, their first row at y 0. Only
% the pixels whose centres the painted bits cover are painted.
/1bitmaskimage {
  5 -1 roll aload pop 3 {255 div 3 1 roll} repeat setrgbcolor
  4 -1 roll 3 index 3 index matrix scale exch imagemask
} d
% patterns: [first second] colours ([r g b] or null: 1 bits, 0 bits), the bits as a
% hexadecimal string, the cell size in user units, the bitmap's width and height, then setpat
/PATsc [0 0 0] def
/setpat {
  /Ph xd /Pw xd /Pch xd /Pcw xd /Pbits xd /Pcols xd
  /PATsc [currentrgbcolor] def
  << /PatternType 1 /PaintType 1 /TilingType 1
     /BBox [0 0 Pcw Pch] /XStep Pcw /YStep Pch
     /Pcols Pcols /Pbits Pbits /Pw Pw /Ph Ph /Pcw Pcw /Pch Pch
     /Pmask /1bitmaskimage load
     /PaintProc {
       begin Pcw Pch scale
       Pcols 1 get dup null ne {Pbits Pw Ph false Pmask} {pop} ifelse
       Pcols 0 get dup null ne {Pbits Pw Ph true Pmask} {pop} ifelse
       end}
  >> matrix makepattern setpattern
} d
/unsetpat {/DeviceRGB setcolorspace PATsc aload pop setrgbcolor} d
% embedded EPS files
/BeginEPSF {
  /b4_Inc_state save def /dict_count countdictstack def /op_count count 1 sub def
  userdict begin /showpage {} def
  0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin 10 setmiterlimit [] 0 setdash newpath
  false setstrokeadjust false setoverprint
} d
/EndEPSF {
  count op_count sub {pop} repeat countdictstack dict_count sub {end} repeat
  b4_Inc_state restore np
} d
end
)PS";
}

}  // namespace platform::gdi
