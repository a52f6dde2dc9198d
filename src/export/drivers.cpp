#include "export/drivers.h"

namespace plumeo::exporter {
namespace {

// "-I": the user's site packages and environment variables do not reach it.
constexpr std::string_view kPdf = R"py(
import sys
from weasyprint import HTML, default_url_fetcher

def fetch(url, *args, **kwargs):
    if url.startswith('data:'):
        return default_url_fetcher(url, *args, **kwargs)
    raise ValueError('not loaded while exporting: ' + url[:200])

html = sys.stdin.buffer.read().decode('utf-8')
HTML(string=html, url_fetcher=fetch).write_pdf(sys.stdout.buffer)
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

std::vector<std::string> pdf_args() { return {"-I", "-c", std::string(kPdf)}; }

std::vector<std::string> retag_args(Format f) { return {"-I", "-c", std::string(kRetag), std::string(extension(f))}; }

}  // namespace plumeo::exporter
