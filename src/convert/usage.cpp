/*
 * Defines the --help text, which RunTrazconv prints unchanged to console.out. It describes, for
 * the user, the commands, options, output handling and exit statuses that trazconv.cpp implements:
 * which option fits which command, the value ranges and the order of messages. None of it is
 * checked against the code, so the two agree only as long as both are changed together.
 */
#include "convert/trazconv.h"

namespace trazconv {

// This is a raw string, so it needs no escapes, and it ends with a newline before the closing
// delimiter. Its option lists follow Parse: the `fits` table decides which command takes which
// option, the 0-63 range follows kHighestPaletteValue, the three --size values are the ones Parse
// accepts, and the exit statuses are the kExit constants. Parse checks none of this text, so
// changing an option, a range or a status in the code leaves this text stating the old rule.
const char* const kUsage = R"(NAME
    trazconv - convert TRAZ picture files to PNG and back

SYNOPSIS
    trazconv info [--json] FILE...
    trazconv png [--screen hercules|cga|ega|vga | --environ DIR]
                 [--colours SET,CLEAR] [--aspect] [OUTPUTS] FILE...
    trazconv pic|cmp --kind hercules|cga|ega|vga [--size 38399|38500|38559]
                 [OUTPUTS] IMAGE.png...
    trazconv pack [OUTPUTS] FILE.pic...
    trazconv unpack [OUTPUTS] FILE.cmp...
    trazconv sheet [--screen KIND | --environ DIR] [--colours SET,CLEAR]
                 [--columns N] [--width PIXELS] [--page SIZE] [--kinds]
                 [--order name|date|given] [--font FILE] [-o OUT] [--force]
                 FILE...
    trazconv --help | --version
    OUTPUTS: [-o OUT] [--name TEMPLATE] [--force | --skip-existing]

DESCRIPTION
    TRAZ keeps its plots as raw (.pic) and compressed (.cmp) copies of a
    graphics adapter's video memory. trazconv reads and writes them with the
    picture viewer's own code, so a PNG it writes is what the viewer shows.
    A file is compressed when its name's last extension is .cmp (in any
    case), as the viewer sees it; every other file is raw (plot.v2.cmp is
    compressed, vga.cmp.old raw). A directory argument stands for the picture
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
    sheet   A contact sheet: the pictures as thumbnails in a grid on PNG
            pages, each with its file name below it in the PC font (and with
            --kinds its kind), in the colours of png. Thumbnails have the
            screen's 4:3 and are scaled by area averaging, so thin lines stay
            visible. More pictures than a page holds go on numbered pages
            (sheet-1.png, sheet-2.png ...). A file that is no picture is
            reported and left out.

OPTIONS
    -o OUT  Where outputs go: a directory for several inputs (or when OUT is
            a directory), else the output file. Without -o, each output is
            written beside its input, with the extension replaced. sheet: the
            sheet's file (default contact-sheet.png).
    --name TEMPLATE
            The names of the outputs, from the fields {stem} (the input's
            name without its last extension), {ext} (that extension, without
            its dot), {kind} (hercules, cga, ega, vga; herc_ega for pack and
            unpack) and {index} (the input's place in the batch, from 1;
            {index:4} pads it to 4 digits); {{ and }} are braces. For
            example --name '{stem}-{ext}.png'. Inputs that would write one
            output are all refused before any work, with a --name that
            separates them; one that fails for its own reason blocks no other.
    --force
            Replace existing outputs that are regular files. Without it an
            existing file is kept and that input fails; a directory, FIFO,
            device or link is never replaced.
    --skip-existing
            Pass over inputs whose output exists, counted in one line at the
            end: resumes an interrupted batch, exit 0 when the rest worked.
    --json  info: JSON lines, one object a file; a file that cannot be read
            gets {"file": ..., "error": ...}. A name that is not UTF-8 has
            U+FFFD in "file" and its bytes as numbers in "file_bytes".
    --screen hercules|cga|ega|vga
            png, sheet: the machine's adapter (default vga); it decides what a
            herc_ega picture is, and which kinds can be shown.
    --environ DIR
            png, sheet: the machine of DIR/environ.par: its adapter (line 1) and
            the colours of set and clear pixels (lines 4 and 5). Without
            --screen or --environ: $XDG_CONFIG_HOME/zorivan/environ.par
            (~/.config/zorivan/environ.par) if there, else the installed
            default (a VGA machine, khaki on blue).
    --colours SET,CLEAR
            png, sheet: the EGA/VGA palette values (0-63, rgbRGB) of set and clear
            pixels; default 14,1 (khaki on blue), as in the samples.
    --aspect
            png: repeat lines (nearest neighbour) up to the monitor's 4:3,
            so that one-pixel lines stay lines.
    --kind hercules|cga|ega|vga
            pic, cmp: the kind of picture to make.
    --size 38399|38500|38559
            pic, cmp: the TypeWord, and so the size, of a vga picture
            (default 38559).
    --columns N, --width PIXELS, --page SIZE
            sheet: the grid. SIZE is WIDTHxHEIGHT in pixels or a paper size
            (a3, a4, a5, letter, legal; -landscape after it turns it) with
            @DPI (a4@300); default a4@150 with thumbnails 160 pixels wide.
            Of the three, any two decide the third.
    --kinds
            sheet: a second line under each thumbnail with its kind.
    --order name|date|given
            sheet: by file name (default), by modification time (oldest
            first), or as the arguments give them.
    --font FILE
            sheet: the PSF font of 8 x 16 for the names; default the PC font
            installed by Debian's console-data, read when the sheet is made.
    --help  This text.
    --version
            The program's name and version.

OUTPUT
    Outputs are written to an unnamed file (O_TMPFILE) in their directory and
    linked under their name only when complete, never over a file that
    appeared meanwhile, so even kill -9 leaves nothing but finished outputs.
    Where the file system has no unnamed files, a hidden temporary name
    (.tz...) is renamed into place instead. Only regular files are read:
    a FIFO or a device is reported and passed over. Messages keep the order of
    the inputs; on a terminal, a batch of more than a few files shows a
    progress bar on standard error. Large batches are spread over the cores.

EXIT STATUS
    0 every file was converted, 1 some file failed, 2 usage error,
    130 interrupted.

EXAMPLES
    trazconv info samples/*.cmp
    trazconv png --environ samples -o /tmp/plots samples/*.cmp
    trazconv png --name '{stem}-{ext}.png' --skip-existing -o png plots/
    trazconv sheet --kinds --page a4@300 -o sheet.png plots/
    trazconv cmp --kind vga plot.png
)";

}  // namespace trazconv
