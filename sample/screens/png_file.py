# png_file.py -- the uncompressed RGBA PNG that the screens' picture scripts write, as the disc
# tools read it: rows of 8-bit RGBA pixels, each row a bytes object, no filtering.
import struct
import zlib


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    raw = b''.join(b'\x00' + r for r in rows)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 0)) +
            chunk(b'IEND', b''))
