#include "convert/trazconv.h"

namespace trazconv {

const char* const kUsage = R"(NAME
    trazconv - convert TRAZ picture files to PNG and back

SYNOPSIS
    trazconv info [--json] FILE...
    trazconv png [--screen hercules|cga|ega|vga | --environ DIR]
                 [--colours SET,CLEAR] [--aspect] [-o OUT] [--force] FILE...
    trazconv pic|cmp --kind hercules|cga|ega|vga [--size 38399|38500|38559]
                 [-o OUT] [--force] IMAGE.png...
    trazconv pack [-o OUT] [--force] FILE.pic...
    trazconv unpack [-o OUT] [--force] FILE.cmp...
    trazconv --help | --version

DESCRIPTION
    TRAZ keeps its plots as raw (.pic) and compressed (.cmp) copies of a
    graphics adapter's video memory. trazconv reads and writes them with the
    picture viewer's own code, so a PNG it writes is what the viewer shows.
    A file is compressed when its name's extension is .cmp (in any case);
    every other file is raw. A directory argument stands for the picture
    files in it (.pic and .cmp; .png for pic and cmp; .pic for pack; .cmp for
    unpack). Files are independent: a file that fails is reported with its
    name and the reason, and the others go on.

COMMANDS
    info    One line a file: raw or compressed, the TypeWord, the picture
            kind (cga, herc_ega, vga) or "not a picture", the bytes used, for
            a compressed file its records and what the viewer drops of it
            (runs past the picture, a cut-short last record, bytes beyond the
            50000 that count), and the ratio to the raw size.
    png     Each picture as a PNG, one image pixel per adapter pixel, as the
            viewer shows it on the machine: two colours, 1 bit a pixel.
    pic, cmp
            An image of the kind's exact size (hercules 720 x 348, cga
            640 x 200, ega 640 x 350, vga 640 x 480) to a raw or compressed
            picture. A palette image of two entries maps index 1 to set
            pixels; another image of two colours sets its brighter colour;
            any other image sets pixels of luminance
            (0.2126 R + 0.7152 G + 0.0722 B) of at least 128 of 255. The
            compressed form is the shortest the format allows.
    pack, unpack
            Raw to compressed and back, pixels untouched. unpack says so when
            the viewer drops bytes of the file.

OPTIONS
    -o OUT  Where outputs go: a directory for several inputs (or when OUT is
            a directory), else the output file. Without -o, each output is
            written beside its input, with the extension replaced.
    --force
            Replace existing outputs. Without it an existing file is kept and
            that input fails.
    --json  info: JSON lines, one object a file.
    --screen hercules|cga|ega|vga
            png: the machine's adapter (default vga); it decides what a
            herc_ega picture is, and which kinds can be shown.
    --environ DIR
            png: the machine of DIR/environ.par: its adapter (line 1) and
            the colours of set and clear pixels (lines 4 and 5). Without
            --screen or --environ: $XDG_CONFIG_HOME/zorivan/environ.par
            (~/.config/zorivan/environ.par) if there, else the installed
            default (a VGA machine, khaki on blue).
    --colours SET,CLEAR
            png: the EGA/VGA palette values (0-63, rgbRGB) of set and clear
            pixels; default 14,1 (khaki on blue), as in the samples.
    --aspect
            png: repeat lines (nearest neighbour) up to the monitor's 4:3,
            so that one-pixel lines stay lines.
    --kind hercules|cga|ega|vga
            pic, cmp: the kind of picture to make.
    --size 38399|38500|38559
            pic, cmp: the TypeWord, and so the size, of a vga picture
            (default 38559).
    --help  This text.
    --version
            The program's name and version.

OUTPUT
    Outputs are written to a temporary name and renamed when complete, so an
    interrupted run leaves no half-written file. Messages keep the order of
    the inputs; on a terminal, a batch of more than a few files shows a
    progress bar on standard error. Large batches are spread over the cores.

EXIT STATUS
    0 every file was converted, 1 some file failed, 2 usage error,
    130 interrupted.

EXAMPLES
    trazconv info samples/*.cmp
    trazconv png --environ samples -o /tmp/plots samples/*.cmp
    trazconv cmp --kind vga plot.png
)";

}  // namespace trazconv
