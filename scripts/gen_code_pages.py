#!/usr/bin/env python3
"""Writes engine/storage/code_pages_held.cpp: the tables of every single-byte code page the engine holds.

For each page, from Python's codecs and unicodedata:
  - unicode: byte -> code point, the codec's decoding; a byte the page leaves undefined decodes to the code point
    of the same value (U+0081 for 0x81) where the page does not hold that one, else to the private-use U+F700 +
    byte, so that every page is a bijection byte <-> code point.
  - upper, lower: a letter changes case when str.upper()/str.lower() gives one character the page also holds and
    that character changes back to it, so upper and lower case stay inverses (final sigma, dotless i and
    dotted capital I keep their case).
  - collation proxy and mark: a character CP1252 holds weighs as that 1252 byte; a letter whose accents stripped
    (NFD, combining marks dropped) leave a 1252 character weighs as that base with the first mark as its accent;
    any other character gets 256 + rank: letters ranked by their lower-case code point (upper and lower sharing
    a rank), then symbols, each rank its own primary weight after the Latin letters.
And the tables of the 1252 text every page's weights build on:
  - OEM 437 and 850 <-> 1252, for each byte 0x80-0xFF: the character in the target page when it is there;
    otherwise box drawing -> '-' or '|' for plain lines and '+' for corners and junctions; shades and blocks ->
    '#'; the first of a chosen list of neighbours the target holds (NEIGHBOURS); the character with its accents
    stripped (NFKD, combining marks dropped, one character left) when the target holds that; else '?'. Bytes
    0x00-0x7F map to themselves, the undefined 1252 bytes to '?'.
  - the 1252 collation: control and undefined bytes first (in byte order), then the SYMBOL_GROUPS in order, the
    digits, the letters a..z, then thorn and micro sign, each a primary weight of its own; an accented letter is
    its base with the first mark of its decomposition, a ligature two letters (LIGATURES), case the third level.
And the double-byte pages (DOUBLE_BYTE): which bytes 0x80-0xFF lead a pair, the characters of the single bytes
0x80-0xFF, the characters of every pair (trail bytes 0x40-0xFE) of each lead byte, as UTF-8 text with '~' where
the codec decodes nothing, and the pairs to encode a character as where an earlier pair decodes to it too.

Usage: gen_code_pages.py [--check] OUTPUT.cpp
With --check the file is not written: the exit status is 1 when it differs from what the codecs give.
"""
import codecs
import sys
import unicodedata

OEM = [437, 737, 775, 850, 852, 857, 860, 861, 863, 865, 866]
ANSI = [1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257]
# ISO pages a shapefile's .cpg may name, held under their Windows code page numbers.
ISO = [(28591, 'latin_1'), (28592, 'iso8859_2'), (28595, 'iso8859_5'), (28597, 'iso8859_7'),
       (28599, 'iso8859_9'), (28605, 'iso8859_15')]
PAGES = [(p, 'cp%d' % p) for p in OEM + ANSI] + ISO

MARKS = {0x301: 'kMarkAcute', 0x300: 'kMarkGrave', 0x302: 'kMarkCircumflex', 0x30C: 'kMarkCaron',
         0x30A: 'kMarkRing', 0x308: 'kMarkDiaeresis', 0x303: 'kMarkTilde', 0x327: 'kMarkCedilla'}


def decode(codec):
    table = []
    undefined = []
    for b in range(256):
        try:
            ch = bytes([b]).decode(codec)
            table.append(ord(ch) if len(ch) == 1 else None)
        except UnicodeDecodeError:
            table.append(None)
        if table[-1] is None:
            undefined.append(b)
    used = set(table)
    for b in undefined:
        table[b] = b if b not in used else 0xF700 + b
        used.add(table[b])
    if len(set(table)) != 256:
        raise SystemExit('%s: not a bijection' % codec)
    return table


def case_tables(uni):
    index = {cp: b for b, cp in enumerate(uni)}
    upper = list(range(256))
    lower = list(range(256))
    for b, cp in enumerate(uni):
        u = chr(cp).upper()
        if len(u) != 1 or ord(u) == cp or ord(u) not in index:
            continue
        if chr(ord(u)).lower() != chr(cp):
            continue
        ub = index[ord(u)]
        upper[b] = ub
        lower[ub] = b
    return upper, lower


ANSI_INDEX = {cp: b for b, cp in enumerate(decode('cp1252'))}


def collation(uni):
    proxy = [0] * 256
    mark = ['kMarkNone'] * 256
    foreign = []
    for b, cp in enumerate(uni):
        if cp in ANSI_INDEX:
            proxy[b] = ANSI_INDEX[cp]
            continue
        decomposed = unicodedata.normalize('NFD', chr(cp))
        base = ''.join(c for c in decomposed if not unicodedata.combining(c))
        marks = [ord(c) for c in decomposed if unicodedata.combining(c)]
        if len(base) == 1 and ord(base) in ANSI_INDEX and marks:
            proxy[b] = ANSI_INDEX[ord(base)]
            mark[b] = MARKS.get(marks[0], 'kMarkVariant1')
            continue
        foreign.append(b)
    # Letters by their lower case (their base when an accent is stripped), then the symbols.
    def key(b):
        ch = chr(uni[b])
        letter = unicodedata.category(ch).startswith('L')
        decomposed = unicodedata.normalize('NFD', ch.lower())
        base = ''.join(c for c in decomposed if not unicodedata.combining(c)) or ch.lower()
        return (0 if letter else 1, ord(base[0]) if len(base) >= 1 else uni[b])
    ranks = {}
    for b in foreign:
        ranks.setdefault(key(b), None)
    ordered = sorted(ranks)
    for b in foreign:
        proxy[b] = 256 + ordered.index(key(b)) + 1
        decomposed = unicodedata.normalize('NFD', chr(uni[b]))
        marks = [ord(c) for c in decomposed if unicodedata.combining(c)]
        if marks:
            mark[b] = MARKS.get(marks[0], 'kMarkVariant1')
    if len(ordered) > 111:
        raise SystemExit('too many characters without a 1252 weight')
    return proxy, mark


# A character the target page lacks goes to the first of these neighbours the page holds.
NEIGHBOURS = {
    '₧': 'P', '⌐': '¬', 'α': 'a', 'Γ': 'G', 'π': 'p', 'Σ': 'S', 'σ': 's', 'τ': 't', 'Φ': 'F', 'Θ': 'T',
    'Ω': 'O', 'δ': 'd', '∞': '8', 'φ': 'f', 'ε': 'e', '∩': 'n', '≡': '=', '≥': '>', '≤': '<', '⌠': '?',
    '⌡': '?', '≈': '~', '∙': '·', '√': 'v', '■': '#', 'ı': 'i', '‗': '_',
    '€': 'E', '‚': ',', '„': '"', '…': '.', '†': '+', '‡': '+', 'ˆ': '^', '‰': '%', '‹': '<', 'Œ': 'O',
    '‘': "'", '’': "'", '“': '"', '”': '"', '•': '∙·', '–': '-', '—': '-', '˜': '~', '™': 'T', '›': '>',
    'œ': 'o', '¤': '?', '¦': '|', '§': '?', '¨': '"', '©': 'c', '\xad': '-', '®': 'R', '¯': '-', '³': '3',
    '´': "'", '¶': '?', '¸': ',', '¹': '1', '¾': '?', 'Ð': 'D', '×': 'x', 'Ø': 'O', 'Þ': '?', 'ð': 'd',
    'ø': 'o', 'þ': '?',
}


def convert(source, target):
    src = decode_strict(source)
    into = {}
    for b, ch in enumerate(decode_strict(target)):
        if ch is not None and b >= 0x80:
            into.setdefault(ch, b)
    out = list(range(128)) + [0x3F] * 128
    for b in range(0x80, 256):
        ch = src[b]
        if ch is None:
            continue
        name = unicodedata.name(ch, '')
        if ch in into:
            out[b] = into[ch]
        elif name.startswith('BOX DRAWINGS'):
            words = name.split()[2:]
            plain = [w for w in words if w not in ('LIGHT', 'DOUBLE', 'HEAVY')]
            out[b] = ord('-') if plain == ['HORIZONTAL'] else ord('|') if plain == ['VERTICAL'] else ord('+')
        elif 'SHADE' in name or 'BLOCK' in name:
            out[b] = ord('#')
        elif ch in NEIGHBOURS:
            for n in NEIGHBOURS[ch]:
                if ord(n) < 0x80 or n in into:
                    out[b] = ord(n) if ord(n) < 0x80 else into[n]
                    break
        else:
            base = ''.join(c for c in unicodedata.normalize('NFKD', ch) if not unicodedata.combining(c))
            if len(base) == 1 and (ord(base) < 0x80 or base in into):
                out[b] = ord(base) if ord(base) < 0x80 else into[base]
    return out


def decode_strict(codec):
    table = []
    for b in range(256):
        try:
            table.append(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            table.append(None)
    return table


# The 1252 collation: after the control and undefined bytes (each its own weight, in byte order), these groups of
# blanks, punctuation and symbols in order, one primary weight each; the first of a group is its base, the
# others its variants 1, 2, 3 (no-break space, dashes, curly quotes, spacing accents).
SYMBOL_GROUPS = [
    ' \xa0', '_', '-\xad–—', ',', ';', ':', '!', '¡', '?', '¿', '.', '…', "'‘’‚", '"“”„', '«', '»', '‹', '›',
    '(', ')', '[', ']', '{', '}', '§', '¶', '@', '*', '/', '\\', '&', '#', '%', '‰', '†', '‡', '•', '·', '`',
    '´', '^ˆ', '¨', '~˜', '¸', '¯', '°', '©', '®', '™', '+', '±', '÷', '×', '<', '=', '>', '¬', '|', '¦', '¤',
    '¢', '$', '£', '¥', '€', '¼', '½', '¾',
]
VARIANTS = ['kMarkVariant1', 'kMarkVariant2', 'kMarkVariant3']
# Letters whose mark no decomposition gives: (base letter, mark).
LETTER_MARKS = {'ð': ('d', 'kMarkEth'), 'ø': ('o', 'kMarkStroke'), 'ƒ': ('f', 'kMarkHook'),
                'ª': ('a', 'kMarkOrdinal'), 'º': ('o', 'kMarkOrdinal')}
# Ligatures weigh as two letters, the mark on the one that tells them from the plain pair.
LIGATURES = {'æ': ('a', 'e', 0), 'œ': ('o', 'e', 0), 'ß': ('s', 's', 1)}


def collation1252(marks):
    chars = decode_strict('cp1252')
    weight = {}
    entries = [None] * 256
    primary = 0
    for b in list(range(0x20)) + [0x7F] + [b for b in range(0x80, 0x100) if chars[b] is None]:
        primary += 1
        entries[b] = ((primary, 'kMarkNone', 0), (0, 'kMarkNone', 0))
    index = {ch: b for b, ch in enumerate(chars) if ch is not None}
    for group in SYMBOL_GROUPS:
        primary += 1
        for i, ch in enumerate(group):
            entries[index[ch]] = ((primary, VARIANTS[i - 1] if i else 'kMarkNone', 0), (0, 'kMarkNone', 0))
    for d in '0123456789':
        primary += 1
        weight[d] = primary
    for letter in 'abcdefghijklmnopqrstuvwxyzþµ':
        primary += 1
        weight[letter] = primary
    for b, ch in enumerate(chars):
        if ch is None or entries[b] is not None:
            continue
        case = 1 if ch.isupper() else 0
        low = ch.lower() if ch.lower() in index else ch
        if low in LIGATURES:
            first, second, marked = LIGATURES[low]
            one = (weight[first], 'kMarkNone' if marked else 'kMarkLigature', case)
            two = (weight[second], 'kMarkLigature' if marked else 'kMarkNone', case)
            entries[b] = (one, two)
            continue
        if low in weight:
            base, mark = low, 'kMarkNone'
        elif low in LETTER_MARKS:
            base, mark = LETTER_MARKS[low]
        else:
            decomposed = unicodedata.normalize('NFKD', low)
            base = ''.join(c for c in decomposed if not unicodedata.combining(c))
            found = [c for c in decomposed if unicodedata.combining(c)]
            mark = marks.get(ord(found[0]), 'kMarkVariant1') if found else 'kMarkNone'
            if unicodedata.normalize('NFD', low) == low and decomposed != low:
                mark = 'kMarkOrdinal'  # a superscript digit: the digit with its raised form as the mark
        entries[b] = ((weight[base], mark, case), (0, 'kMarkNone', 0))
    return entries


# Double-byte pages some writers name in the driver byte.
DOUBLE_BYTE = [(932, 'cp932'), (936, 'cp936'), (949, 'cp949'), (950, 'cp950')]
TRAILS = range(0x40, 0xFF)


def c_text(chars):
    """A C string literal of the characters: UTF-8, with quote, backslash and controls as octal escapes."""
    out = []
    for ch in chars:
        if ch in '"\\?' or ord(ch) < 0x20 or 0x7F <= ord(ch) < 0xA0:
            out.append(''.join('\\%03o' % b for b in ch.encode('utf-8')))
        else:
            out.append(ch)
    return '"' + ''.join(out) + '"'


def one_char(data, codec):
    try:
        text = data.decode(codec)
    except UnicodeDecodeError:
        return None
    return text if len(text) == 1 else None


def starts_pair(b, codec):
    """Whether the codec waits for a second byte after b (0x80 and 0xFF never lead)."""
    try:
        return 0x81 <= b <= 0xFE and codecs.getincrementaldecoder(codec)().decode(bytes([b]), final=False) == ''
    except UnicodeDecodeError:
        return False


def double_byte(page, codec):
    # 'L' a lead byte with the characters of its pairs below, 'l' one whose pairs decode to nothing, '.' no lead.
    structural = [b for b in range(0x80, 0x100) if starts_pair(b, codec)]
    leads = [b for b in structural if any(one_char(bytes([b, t]), codec) for t in TRAILS)]
    marks = ''.join('L' if b in leads else 'l' if b in structural else '.' for b in range(0x80, 0x100))
    singles = [one_char(bytes([b]), codec) if b not in structural else None for b in range(0x80, 0x100)]
    lines = ['// %d (%s)' % (page, codec),
             'static const char kLeads%d[] =\n    "%s";' % (page, marks),
             'static const char kSingles%d[] =\n    %s;' % (page, c_text(c or '~' for c in singles)),
             'static const char kPairs%d[] =' % page]
    first = {}
    preferred = []
    for lead in leads:
        chars = [one_char(bytes([lead, t]), codec) for t in TRAILS]
        for i in range(0, len(chars), 48):
            lines.append('    ' + c_text(c or '~' for c in chars[i:i + 48]))
        for t, c in zip(TRAILS, chars):
            if c is None:
                continue
            if c in first and c.encode(codec) == bytes([lead, t]):
                preferred.append(lead << 8 | t)
            first.setdefault(c, (lead, t))
    lines[-1] += ';'
    lines.append('static const uint16_t kPreferred%d[] = {%s};' % (page, ', '.join('0x%04X' % p for p in preferred + [0])))
    lines.append('')
    return lines


def rows(values, fmt, per_line):
    out = []
    for i in range(0, len(values), per_line):
        out.append('    ' + ', '.join(fmt % v for v in values[i:i + per_line]) + ',')
    return '\n'.join(out)


def generate():
    out = ['// Generated by scripts/gen_code_pages.py from Python\'s codecs and unicodedata: do not edit by hand.',
           '// Every single-byte code page the engine holds: its Unicode decoding, its case tables and the weights',
           '// its characters take in the collation, and the OEM <-> 1252 tables and 1252 collation the weights of',
           '// every page build on (see the script for the rules).',
           '#include "engine/storage/code_pages.h"', '', 'namespace velmora {', '',
           'namespace os::code_page_tables {', '']
    entries = []
    for page, codec in PAGES:
        uni = decode(codec)
        upper, lower = case_tables(uni)
        proxy, mark = collation(uni)
        out.append('// %d (%s)' % (page, codec))
        out.append('const uint16_t kUnicode%d[256] = {\n%s\n};' % (page, rows(uni, '0x%04X', 12)))
        out.append('static const uint8_t kUpper%d[256] = {\n%s\n};' % (page, rows(upper, '0x%02X', 16)))
        out.append('static const uint8_t kLower%d[256] = {\n%s\n};' % (page, rows(lower, '0x%02X', 16)))
        out.append('static const uint16_t kProxy%d[256] = {\n%s\n};' % (page, rows(proxy, '%d', 16)))
        out.append('static const uint8_t kMark%d[256] = {\n%s\n};' % (page, rows(mark, '%s', 6)))
        out.append('')
        entries.append('    {%d, "%s", kUnicode%d, kUpper%d, kLower%d, kProxy%d, kMark%d},' %
                       (page, codec, page, page, page, page, page))
    # The lower half, control bytes and ASCII, maps to itself: only the upper half is written.
    for oem in (437, 850):
        out.append('const uint8_t kOem%dToAnsi[128] = {\n%s\n};' %
                   (oem, rows(convert('cp%d' % oem, 'cp1252')[128:], '0x%02X', 16)))
        out.append('const uint8_t kAnsiToOem%d[128] = {\n%s\n};' %
                   (oem, rows(convert('cp1252', 'cp%d' % oem)[128:], '0x%02X', 16)))
    elements = ['{{%d, %s, %d}, {%d, %s, %d}}' % (a + b) for a, b in collation1252(MARKS)]
    out.append('const CollationEntry kCollation1252[256] = {\n%s\n};' % rows(elements, '%s', 2))
    out.append('')
    wide = []
    for page, codec in DOUBLE_BYTE:
        out.extend(double_byte(page, codec))
        wide.append('    {%d, "%s", kLeads%d, kSingles%d, kPairs%d, kPreferred%d},' % ((page, codec) + (page,) * 4))
    out.append('const DoubleBytePage kDoubleBytePages[] = {\n%s\n};' % '\n'.join(wide))
    out.append('const size_t kDoubleBytePageCount = sizeof kDoubleBytePages / sizeof kDoubleBytePages[0];')
    out.append('')
    out.append('const HeldPage kHeldPages[] = {\n%s\n};' % '\n'.join(entries))
    out.append('const size_t kHeldPageCount = sizeof kHeldPages / sizeof kHeldPages[0];')
    out.append('')
    out.append('}  // namespace os::code_page_tables')
    out.append('')
    out.append('}  // namespace velmora')
    return '\n'.join(out) + '\n'


def main(argv):
    check = '--check' in argv
    paths = [a for a in argv if a != '--check']
    if len(paths) != 1:
        raise SystemExit(__doc__)
    text = generate()
    if check:
        with open(paths[0], encoding='utf-8') as f:
            if f.read() != text:
                print('%s differs from what the codecs give: run scripts/gen_code_pages.py %s' % (paths[0], paths[0]))
                return 1
        return 0
    with open(paths[0], 'w', encoding='utf-8') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
