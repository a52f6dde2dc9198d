#include "export/drivers.h"

#include <algorithm>

namespace plumeo::exporter {
namespace {

// "-I": the user's site packages and environment variables do not reach it.
// Arguments: qpdf's path (empty: draw in one piece), how many parts a long
// document may be drawn in at once, and the folder for the parts (ours to
// remove, so a killed drawing leaves nothing behind). Progress goes to
// standard error as "plumeo-progress draw <parts drawn> <parts>" and
// "plumeo-progress join 0 1".
constexpr std::string_view kPdf = R"py(
import io, os, re, subprocess, sys, tempfile

# WeasyPrint's own scratch files go into our folder too, which is removed
# however the drawing ends.
tempfile.tempdir = sys.argv[3]

from fontTools import subset
from fontTools.ttLib import TTLibError
import pydyf
import weasyprint.pdf
from weasyprint import HTML, default_url_fetcher
from weasyprint.pdf import stream


def fetch(url, *args, **kwargs):
    if url.startswith('data:') or url in allowed:
        return default_url_fetcher(url, *args, **kwargs)
    raise ValueError('not loaded while exporting: ' + url[:200])


# Subsetting a CJK face of 65,000 glyphs is most of WeasyPrint's time: the
# hints and subroutines stay (a little larger, much faster), and every face
# is cut down in a process of its own at once.
original_clean = stream.Font.clean


# A CID-keyed CFF face whose glyphs stand in CID order (Noto CJK) goes in
# bare, as a CIDFontType0C program: the PDF calls its glyphs by CID, which
# the cut-down program's charset keeps, so the 65,000 empty places of the
# glyphs left out need not be kept (making and writing those was nearly all
# of the time). Wrapped as OpenType, poppler would call glyphs by place.
def by_cid(ttfont):
    if 'CFF ' not in ttfont or not hasattr(ttfont['CFF '].cff.topDictIndex[0], 'ROS'):
        return False
    return all(name == 'cid%05d' % i for i, name in enumerate(ttfont.getGlyphOrder()[1:], 1))


BARE_CFF = b'\x01\x00\x04'  # the header of CFF version 1.0; no OpenType file starts so


def clean(self, cmap):
    if getattr(self, 'plumeo_done', False):
        return
    if self.ttfont is None or not cmap or 'fvar' in self.ttfont:
        return original_clean(self, cmap)
    bare = by_cid(self.ttfont)
    options = subset.Options(retain_gids=not bare, passthrough_tables=True, ignore_missing_glyphs=True,
                             hinting=True, desubroutinize=False)
    options.drop_tables += ['GSUB', 'GPOS', 'SVG']
    subsetter = subset.Subsetter(options)
    subsetter.populate(gids=cmap)
    try:
        subsetter.subset(self.ttfont)
    except TTLibError:
        return
    if bare:
        self.file_content = self.ttfont['CFF '].compile(self.ttfont)
        return
    self.ttfont.recalcBBoxes = False
    out = io.BytesIO()
    self.ttfont.save(out)
    self.file_content = out.getvalue()


stream.Font.type = property(
    lambda self: 'otf' if self.file_content[:4] == b'OTTO' or self.file_content[:3] == BARE_CFF else 'ttf')


original_fonts = weasyprint.pdf.build_fonts_dictionary


def fonts_at_once(pdf, fonts, optimize_size):
    groups = {}
    for font in fonts.values():
        groups.setdefault(font.hash, []).append(font)
    jobs = []
    for group in groups.values():
        font = group[0]
        if font.bitmap or font.ttfont is None or 'fonts' not in optimize_size or 'fvar' in font.ttfont:
            continue
        cmap = {}
        for each in group:
            cmap.update(each.cmap)
        if not cmap:
            continue
        read, write = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(read)
            try:
                clean(font, cmap)
                data = font.file_content
            except Exception:
                data = b''
            with os.fdopen(write, 'wb') as out:
                out.write(data)
            os._exit(0)
        os.close(write)
        jobs.append((font, read, pid))
    for font, read, pid in jobs:
        with os.fdopen(read, 'rb') as got:
            data = got.read()
        os.waitpid(pid, 0)
        if data:
            font.file_content = data
            font.plumeo_done = True
    made = original_fonts(pdf, fonts, optimize_size)
    for each in pdf.objects:
        if isinstance(each, pydyf.Stream) and each.stream and each.stream[0][:3] == BARE_CFF \
                and each.extra.get('Subtype') == '/OpenType':
            each.extra['Subtype'] = '/CIDFontType0C'
    return made


stream.Font.clean = clean
weasyprint.pdf.build_fonts_dictionary = fonts_at_once


def progress(step, done, total):
    sys.stderr.write('plumeo-progress %s %d %d\n' % (step, done, total))
    sys.stderr.flush()


def draw(html, path, pages=None):
    doc = HTML(string=html, url_fetcher=fetch).render()
    if pages is not None:
        os.write(pages, b'%d\n' % len(doc.pages))
        os.close(pages)
    doc.write_pdf(path)


# A long document is drawn in parts at once, each part starting at a top
# heading on a new page with the footnote count where the last one ended;
# qpdf joins them and lays the page numbers over them, as they are known
# only once every part is laid out.
def parts_of(body, count):
    cuts = [m.start() + 1 for m in re.finditer(r'\n<h[12][ >]', body)]
    goal, parts, start = len(body) / count, [], 0
    for cut in cuts:
        if cut - start >= goal and len(parts) < count - 1:
            parts.append(body[start:cut])
            start = cut
    parts.append(body[start:])
    return parts


def at_once(html, head_end, body_end, count, qpdf, work):
    head, notes, jobs, files = html[:head_end], 0, [], []
    parts = parts_of(html[head_end:body_end], count)
    progress('draw', 0, len(parts))
    for i, part in enumerate(parts):
        style = ('<style>@page { @bottom-center { content: none; } } html { counter-reset: footnote %d; }'
                 ' h1, h2, h3, h4, h5, h6 { bookmark-level: none; }</style>' % notes)
        notes += part.count('class="fn"')
        page = head.replace('</head>', style + '</head>', 1) + part + '</body></html>'
        files.append(os.path.join(work, '%03d.pdf' % i))
        read, write = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(read)
            try:
                draw(page, files[-1], write)
                os._exit(0)
            except BaseException as e:
                print(e, file=sys.stderr)
                os._exit(1)
        os.close(write)
        jobs.append((pid, read))
    total = 0
    for _, read in jobs:
        with os.fdopen(read, 'rb') as got:
            total += int(got.read() or b'0')
    numbers = os.path.join(work, 'numbers.pdf')
    # Laid over the parts, so it must not paint the page white.
    clear = '<style>html, body { background: none !important; }</style></head>'
    draw(head.replace('</head>', clear, 1) + '<div style="break-after: page"></div>' * (total - 1) + '<div></div></body></html>',
         numbers)
    # Only the parts are still children here: the fonts' helpers are reaped.
    for done in range(1, len(jobs) + 1):
        if os.wait()[1] != 0:
            sys.exit('a part of the document could not be drawn')
        progress('draw', done, len(jobs))
    progress('join', 0, 1)
    joined = subprocess.run([qpdf, files[0], '--pages', '.', *files[1:], '--', '--overlay', numbers, '--', '-'],
                            stdout=subprocess.PIPE, check=True)
    return joined.stdout


qpdf, workers, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
files, html = sys.stdin.buffer.read().decode('utf-8').split('\n', 1)
allowed = set(files.split())
head_end, body_end = html.find('<body>') + len('<body>'), html.rfind('</body>')
count = min(workers, len(html) // 60000) if qpdf and 0 < head_end < body_end else 1
if count > 1 and len(parts_of(html[head_end:body_end], count)) > 1:
    sys.stdout.buffer.write(at_once(html, head_end, body_end, count, qpdf, work))
else:
    progress('draw', 0, 1)
    out = io.BytesIO()
    draw(html, out)
    progress('draw', 1, 1)
    sys.stdout.buffer.write(out.getvalue())
)py";

// Word reads w:val for Latin script and w:eastAsia for Chinese; LibreOffice
// reads fo:language for Latin and style:language-asian for Chinese. pandoc
// writes its one language into the Latin slot only.
constexpr std::string_view kRetag = R"py(
import io, re, sys, zipfile

kind = sys.argv[1]
source = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))
out = io.BytesIO()
with zipfile.ZipFile(out, 'w') as made:
    for info in source.infolist():
        data = source.read(info)
        if kind == 'docx' and info.filename == 'word/styles.xml':
            data = re.sub(rb'<w:lang [^>]*/>', b'<w:lang w:val="en-US" w:eastAsia="zh-CN" w:bidi="ar-SA" />', data)
        if kind == 'odt' and info.filename == 'styles.xml':
            data = re.sub(rb'style:language-asian="[^"]*"', b'style:language-asian="zh"', data)
            data = re.sub(rb'style:country-asian="[^"]*"', b'style:country-asian="CN"', data)
        made.writestr(info, data)
sys.stdout.buffer.write(out.getvalue())
)py";

}  // namespace

std::vector<std::string> pdf_args(const std::string& qpdf, unsigned parts, const std::string& work) {
  return {"-I", "-c", std::string(kPdf), qpdf, std::to_string(std::max(1u, parts)), work};
}

// The addresses are %-escaped (export/ast), so they hold no blank or line end.
std::string pdf_input(const std::vector<std::string>& files, std::string html) {
  std::string input;
  for (const std::string& f : files) input.append(f).append(" ");
  input.append("\n");
  return input.append(html);
}

std::vector<std::string> retag_args(Format f) { return {"-I", "-c", std::string(kRetag), std::string(extension(f))}; }

}  // namespace plumeo::exporter
