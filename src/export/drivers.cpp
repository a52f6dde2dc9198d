/*
 * Holds two Python programs as text and builds the arguments and standard input they are started
 * with. The drawing program reads its settings and its input in the lines at its foot, so pdf_args
 * and pdf_input must keep to the order those lines expect. It draws in one piece, or forks one
 * process per part, collects where each part's headings and anchors landed, and has qpdf join the
 * parts, lay the page numbers over them and add the outline. The retagging program needs only the
 * kind of file and its bytes. Both write their result to standard output as their last step.
 */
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
import codecs, io, json, os, re, subprocess, sys, tempfile, time
from html import unescape
from types import SimpleNamespace

# WeasyPrint's own scratch files go into our folder too, which is removed
# however the drawing ends.
tempfile.tempdir = sys.argv[3]

from fontTools import subset
from fontTools.ttLib import TTLibError
import pydyf
import weasyprint.pdf
from weasyprint import HTML, default_url_fetcher
from weasyprint.links import make_page_bookmark_tree
from weasyprint.matrix import Matrix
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


def draw(html, path):
    HTML(string=html, url_fetcher=fetch).render().write_pdf(path)


# From this many bytes of HTML a document is a book: every top-level section
# begins a page, and it is drawn in parts at once where it can be.
BOOK = 120000


# The least heading level of the body (the title block's is none), or 0.
def top_level(body):
    levels = [int(m.group(1)) for m in re.finditer(r'\n<h([1-6])(?! class="title")[ >]', body)]
    return min(levels, default=0)


# A book is drawn in parts at once, each part beginning at a top-level
# section (which begins a page anyway) with the footnote count where the
# last one ended; qpdf joins them and lays the page numbers over them, as
# they are known only once every part is laid out. The parts are cut where
# the text (a Han character counted twice: it is as wide as two letters)
# is nearest to an even share.
def parts_of(body, count, top):
    def weight(html):
        text = re.sub(r'<[^>]*>', '', html)
        return len(text) + len(re.findall(r'[\u2e80-\u9fff\uff00-\uffef]', text))

    cuts = [m.start() + 1 for m in re.finditer(r'\n<h%d[ >]' % top, body)] if top else []
    before, done, at = [], 0, 0
    for cut in cuts:
        done += weight(body[at:cut])
        before.append(done)
        at = cut
    total = done + weight(body[at:]) + 1
    chosen = []
    for k in range(1, count):
        best = min(range(len(cuts)), key=lambda j: abs(before[j] - total * k / count), default=None)
        if best is not None and (not chosen or best > chosen[-1]) and cuts[best] > 0:
            chosen.append(best)
    bounds = [0] + [cuts[j] for j in chosen] + [len(body)]
    return [body[a:b] for a, b in zip(bounds, bounds[1:])]


# The places a part's links and outline point to, in PDF points from the
# foot of its pages. Its own outline is left out: the joined file gets one
# for the whole book.
def places(doc):
    marks, anchors = [], []
    for i, page in enumerate(doc.pages):
        matrix = Matrix(0.75, 0, 0, -0.75, 0, page.height * 0.75)
        marks += [(i, level, label, *matrix.transform_point(x, y), state)
                  for level, label, (x, y), state in page.bookmarks]
        anchors += [(name, i, *matrix.transform_point(x, y)) for name, (x, y) in page.anchors.items()]
        page.bookmarks = []
    return {'pages': len(doc.pages), 'marks': marks, 'anchors': anchors}


# A part keeps its links to the other parts' anchors: they are named in the
# joined file. (WeasyPrint drops a link whose anchor it does not see.)
def draw_part(page, path, known):
    doc = HTML(string=page, url_fetcher=fetch).render()
    with open(path + '.part', 'w') as out:
        json.dump(places(doc), out)
    os.rename(path + '.part', path + '.json')
    own = {name for each in doc.pages for name in each.anchors}
    if doc.pages:
        doc.pages[0].anchors.update((name, (0, 0)) for name in known - own)
    doc.write_pdf(path)


def pdf_string(text):
    return 'b:' + (text.encode('ascii') if text.isascii() else codecs.BOM_UTF16_BE + text.encode('utf-16-be')).hex()


def point(ref, x, y):
    return [ref, '/XYZ', round(x, 2), round(y, 2), 0]


# The joined file's outline from the headings, and the names its links go
# to, as a qpdf JSON update of its catalog.
def whole(joined, laid):
    dump = json.loads(subprocess.run([qpdf, '--json=2', '--json-key=pages', '--json-key=qpdf', joined],
                                     stdout=subprocess.PIPE, check=True).stdout)
    header, objects = dump['qpdf']
    pages = [each['object'] for each in dump['pages']]
    root = objects['trailer']['value']['/Root']
    catalog = dict(objects['obj:' + root]['value'])
    update, number, offset, names = {}, header['maxobjectid'], 0, {}
    tree, skipped, previous = [], [], 0
    last_by_depth = [tree]
    for part in laid:
        for name, i, x, y in part['anchors']:
            names.setdefault(pdf_string(name), point(pages[offset + i], x, y))
        for i, level, label, x, y, state in part['marks']:
            holder = SimpleNamespace(bookmarks=[(level, label, (x, y), state)])
            previous = make_page_bookmark_tree(holder, skipped, last_by_depth, previous, offset + i, Matrix())
        offset += part['pages']

    def add(value):
        nonlocal number
        number += 1
        update['obj:%d 0 R' % number] = {'value': value}
        return '%d 0 R' % number

    def outline(items, parent):
        refs = [add({}) for _ in items]
        shown = len(items)
        for at, ((label, (page, x, y), children, state), ref) in enumerate(zip(items, refs)):
            value = {'/Title': 'u:' + label, '/Parent': parent, '/Dest': point(pages[page], x, y)}
            if at:
                value['/Prev'] = refs[at - 1]
            if at + 1 < len(refs):
                value['/Next'] = refs[at + 1]
            if children:
                kids, count = outline(children, ref)
                value.update({'/First': kids[0], '/Last': kids[-1], '/Count': -count if state == 'closed' else count})
                shown += 0 if state == 'closed' else count
            update['obj:' + ref]['value'] = value
        return refs, shown

    if tree:
        top = add({})
        kids, count = outline(tree, top)
        update['obj:' + top]['value'] = {'/Type': '/Outlines', '/First': kids[0], '/Last': kids[-1], '/Count': count}
        catalog['/Outlines'] = top
    if names:
        kept = catalog.get('/Names')
        catalog['/Names'] = dict(kept if isinstance(kept, dict) else {},
                                 **{'/Dests': {'/Names': [part for name in sorted(names) for part in (name, names[name])]}})
    update['obj:' + root] = {'value': catalog}
    return {'qpdf': [dict(header, maxobjectid=number), update]}


def at_once(html, head_end, body_end, count, top, work):
    head, notes, jobs, files = html[:head_end], 0, [], []
    body = html[head_end:body_end]
    parts = parts_of(body, count, top)
    known = {unescape(name) for name in re.findall(r' id="([^"]*)"', body)}
    progress('draw', 0, len(parts))
    for i, part in enumerate(parts):
        style = ('<style>@page { @bottom-center { content: none; } } html { counter-reset: footnote %d; }</style>'
                 % notes)
        notes += part.count('class="fn"')
        page = head.replace('</head>', style + '</head>', 1) + part + '</body></html>'
        files.append(os.path.join(work, '%03d.pdf' % i))
        pid = os.fork()
        if pid == 0:
            try:
                draw_part(page, files[-1], known)
                os._exit(0)
            except BaseException as e:
                print(e, file=sys.stderr)
                os._exit(1)
        jobs.append(pid)
    # A part is laid out once its places are written.
    laid, ended = [], {}

    def reap(flags):
        pid, status = os.waitpid(-1, flags)
        if pid:
            if status != 0:
                sys.exit('a part of the document could not be drawn')
            ended[pid] = True
            progress('draw', len(ended), len(jobs))

    for path in files:
        while not os.path.exists(path + '.json'):
            reap(os.WNOHANG)
            time.sleep(0.01)
        with open(path + '.json') as got:
            laid.append(json.load(got))
    numbers = os.path.join(work, 'numbers.pdf')
    # Laid over the parts, so it must not paint the page white.
    clear = '<style>html, body { background: none !important; }</style></head>'
    total = sum(part['pages'] for part in laid)
    draw(head.replace('</head>', clear, 1) + '<div style="break-after: page"></div>' * (total - 1) + '<div></div></body></html>',
         numbers)
    # Only the parts are still children here: the fonts' helpers are reaped.
    while len(ended) < len(jobs):
        reap(0)
    progress('join', 0, 1)
    joined = os.path.join(work, 'joined.pdf')
    subprocess.run([qpdf, files[0], '--pages', '.', *files[1:], '--', '--overlay', numbers, '--', joined], check=True)
    with open(os.path.join(work, 'whole.json'), 'w') as out:
        json.dump(whole(joined, laid), out)
    return subprocess.run([qpdf, joined, '--update-from-json=' + out.name, '-'], stdout=subprocess.PIPE,
                          check=True).stdout


qpdf, workers, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
files, html = sys.stdin.buffer.read().decode('utf-8').split('\n', 1)
allowed = set(files.split())
head_end, body_end = html.find('<body>') + len('<body>'), html.rfind('</body>')
top = top_level(html[head_end:body_end]) if 0 < head_end < body_end else 0
if top and len(html) >= BOOK:
    html = html.replace('</head>', '<style>h%d:not(.title) { break-before: page; }</style></head>' % top, 1)
    head_end, body_end = html.find('<body>') + len('<body>'), html.rfind('</body>')
count = min(workers, len(html) // (BOOK // 2)) if qpdf and top else 1
if count > 1 and len(parts_of(html[head_end:body_end], count, top)) > 1:
    sys.stdout.buffer.write(at_once(html, head_end, body_end, count, top, work))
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

// The number given here is a ceiling, since the program takes the lesser of it and one part per
// 60000 characters of HTML. With 4 allowed, 150000 characters give 2 parts and 300000 give 4, not
// 5. Without qpdf or any heading in the body the count is 1, though a long document with headings
// still gets its page breaks. The cuts can leave fewer parts than counted: with text weights of 30
// and 70 before two headings and a total of 121, a split in two aims at 60.5 and takes the second
// heading.
std::vector<std::string> pdf_args(const std::string& qpdf, unsigned parts, const std::string& work) {
  // After -c the program sees these as sys.argv[1], [2] and [3], so an empty qpdf must still be
  // passed or the others would move up one place. A count of 0 becomes 1, which draws in one
  // piece. The folder must exist before the start, because scratch files and parts are written
  // straight into it. Each part's process writes its page places under a .part name and renames it
  // to .json, so the parent, which polls for the .json, cannot read half a file. That lets the
  // page numbers be drawn while the parts are still writing their PDFs.
  return {"-I", "-c", std::string(kPdf), qpdf, std::to_string(std::max(1u, parts)), work};
}

// The addresses are %-escaped (export/ast), so they hold no blank or line end.
std::string pdf_input(const std::vector<std::string>& files, std::string html) {
  // The program decodes the whole input as UTF-8 before it does anything else, so one malformed
  // byte anywhere ends it with an error and no PDF. It then splits once, at the first line feed:
  // what stands before it becomes the set of loadable addresses, and everything after it, further
  // line feeds included, is the HTML.
  std::string input;
  // Each address is followed by a blank, the last one too, so files a and b give "a b " before the
  // line feed. The program's split() ignores the blank at the end, and its set drops duplicates.
  // An address is compared whole with the one WeasyPrint asks for, so it must be spelled exactly
  // as it will be requested; a different spelling of the same file raises the ValueError in fetch.
  // An address containing white space would fall into pieces here, none of which would match.
  for (const std::string& f : files) input.append(f).append(" ");
  // This line feed is written even when there are no files. The first line is then empty, the set
  // of addresses is empty too, and only data: addresses load. Without it the first line of the
  // HTML would be taken for addresses and lost from the drawing, and HTML on a single line would
  // leave the program's split with one piece where it unpacks two.
  input.append("\n");
  // The program finds its way in the HTML by plain text, so its shape matters. Headings count only
  // at the start of a line, and styles go in before the first </head>. Without <body> the search
  // yields -1 + 6 = 5 for the start, and without </body> -1 for the end; either way the check
  // fails or finds no usable body, and the document is drawn in one piece. Footnotes are counted
  // by class="fn": if the first two parts hold 3 and 2, the third starts its counter at 5.
  // Renaming that class upstream would restart the numbers in every part.
  return input.append(html);
}

// The extension becomes sys.argv[1] and picks the entry to edit: word/styles.xml for docx,
// styles.xml for odt. For another format the archive is copied with its contents unchanged.
// Entries are written in their old order and with their old ZipInfo, which keeps names and
// compression; ODT relies on this, as its mimetype entry should come first and uncompressed. The
// edits replace attributes that are already there and add none, so a style sheet without a
// language tag stays as it was. Input that is not a ZIP archive raises an error before anything
// reaches standard output.
std::vector<std::string> retag_args(Format f) { return {"-I", "-c", std::string(kRetag), std::string(extension(f))}; }

}  // namespace plumeo::exporter
