// The program's icon, the packaged SVG picture, embedded in the program at build time so that the window shows
// it wherever the program runs from.
#pragma once

const char* VelmoraIconSvg();
