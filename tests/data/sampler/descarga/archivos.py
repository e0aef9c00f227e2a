"""Writes the ZIP archives of the sound-bank download tests with Python's zipfile.

Usage: archivos.py <case> <output.zip> [<size>]
Friendly cases hold a small bank; hostile ones break one rule each.
"""
import os
import struct
import sys
import zipfile

case, out = sys.argv[1], sys.argv[2]
size = int(sys.argv[3]) if len(sys.argv) > 3 else 0
TOP = "Banco Prueba"


def bank_files(prefix, version=b"1"):
    return [
        (prefix + "piano.sfz", b"<region> sample=samples/a.wav\n" + version),
        (prefix + "samples/a.wav", bytes(range(256)) * 40 + version),
        (prefix + "samples/notas/b.txt", b"nota " + version),
    ]


def write(entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(out, "w", method) as z:
        for item in entries:
            if isinstance(item, zipfile.ZipInfo):
                z.writestr(item, b"/etc/passwd")
            else:
                z.writestr(item[0], item[1])


def central_directory(data):
    end = data.rfind(b"PK\x05\x06")
    count, cd_size, cd_offset = struct.unpack("<HII", data[end + 10 : end + 20])
    return cd_offset


def patch_central(field_offset, value, fmt="<I", entry=0):
    data = bytearray(open(out, "rb").read())
    pos = central_directory(data)
    for _ in range(entry):
        n, e, c = struct.unpack("<HHH", data[pos + 28 : pos + 34])
        pos += 46 + n + e + c
    struct.pack_into(fmt, data, pos + field_offset, value)
    open(out, "wb").write(bytes(data))


if case == "top":
    write([(TOP + "/", b"")] + bank_files(TOP + "/"))
elif case == "top2":
    write(bank_files(TOP + "/", b"2") + [(TOP + "/nuevo.txt", b"solo en la version 2")])
elif case == "root":
    write(bank_files(""))
elif case == "stored":  # one large stored entry (size bytes) of a repeating pattern
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        with z.open(TOP + "/grande.bin", "w", force_zip64=False) as f:
            block = bytes(range(256)) * 4096
            left = size
            while left > 0:
                f.write(block[: min(left, len(block))])
                left -= len(block)
elif case == "bench":  # about size bytes over 50 files, half compressible, half not
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        per = size // 50
        for i in range(50):
            with z.open("%s/muestras/m%02d.wav" % (TOP, i), "w") as f:
                left = per
                while left > 0:
                    n = min(left, 1 << 20)
                    f.write(os.urandom(n // 2) + bytes(n - n // 2))
                    left -= n
elif case == "squeezed":  # highly compressible: size bytes of zeros in one entry
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(TOP + "/ceros.bin", bytes(size))
elif case in ("sfz1", "sfz2"):  # an SFZ bank folder: one preset in version 1, two in version 2
    import io
    import math
    import wave
    sound = io.BytesIO()
    with wave.open(sound, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i * 0.0627))) for i in range(4410)))
    entries = [(TOP + "/samples/a.wav", sound.getvalue()), (TOP + "/piano.sfz", b"<region> sample=samples/a.wav\n")]
    if case == "sfz2":
        entries.append((TOP + "/cuerdas.sfz", b"<region> sample=samples/a.wav pitch_keycenter=69\n"))
    write(entries)
elif case == "empty":
    write([])
elif case == "notzip":
    open(out, "wb").write(b"this is not an archive" * 50)
elif case == "dotdot":
    write(bank_files(TOP + "/") + [("../fuera.txt", b"x")])
elif case == "dotdot_inner":
    write(bank_files(TOP + "/") + [(TOP + "/../../fuera.txt", b"x")])
elif case == "backslash":
    write(bank_files(TOP + "/") + [("..\\fuera.txt", b"x")])
elif case == "absolute":
    write(bank_files(TOP + "/") + [("/tmp/fuera_del_banco.txt", b"x")])
elif case == "drive":
    write(bank_files(TOP + "/") + [("C:\\fuera.txt", b"x")])
elif case == "drive_slash":
    write(bank_files(TOP + "/") + [("C:/fuera.txt", b"x")])
elif case == "tilde":
    write(bank_files(TOP + "/") + [("~/fuera.txt", b"x")])
elif case == "tilde_root":
    write(bank_files(TOP + "/") + [("~root/fuera.txt", b"x")])
elif case == "dot_step":
    write(bank_files(TOP + "/") + [(TOP + "/./a.txt", b"x")])
elif case == "marker_root":
    write(bank_files("") + [(".instalado", b"{}")])
elif case == "marker_deep":
    write(bank_files(TOP + "/") + [(TOP + "/samples/.instalado", b"{}")])
elif case == "symlink":
    link = zipfile.ZipInfo(TOP + "/enlace")
    link.create_system = 3
    link.external_attr = (0o120777 << 16)
    write(bank_files(TOP + "/") + [link])
elif case == "crc":  # a stored entry whose data no longer matches its CRC-32
    write(bank_files(TOP + "/"), zipfile.ZIP_STORED)
    data = bytearray(open(out, "rb").read())
    with zipfile.ZipFile(out) as z:
        info = z.infolist()[1]
    start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
    data[start + 10] ^= 0xFF
    open(out, "wb").write(bytes(data))
elif case == "size_small":  # the central directory understates an entry's size
    write(bank_files(TOP + "/"))
    patch_central(24, 100, entry=1)
elif case == "size_large":  # ... or overstates it
    write(bank_files(TOP + "/"))
    patch_central(24, 1 << 30, entry=1)
elif case == "bomb":  # declared sizes beyond the unpacking budget
    write([(TOP + "/a%d.bin" % i, b"x") for i in range(3)])
    for i in range(3):
        patch_central(24, 0xFFFFFFF0, entry=i)
elif case == "encrypted":
    write(bank_files(TOP + "/"))
    patch_central(8, 1, fmt="<H", entry=0)
elif case == "method":
    write(bank_files(TOP + "/"))
    patch_central(10, 12, fmt="<H", entry=1)
elif case == "clash":  # a file and a folder of the same name
    write(bank_files(TOP + "/") + [(TOP + "/piano.sfz/x.txt", b"x")])
elif case == "ill_formed_name":  # one stored entry named "Banco/a" and a lone continuation byte: 116 bytes
    import zlib
    name, data = b"Banco/a\xaf", b"ok"
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0x21, crc, len(data), len(data),
                          len(name), 0, 0, 0, 0, 0, 0) + name
    local += name + data
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    open(out, "wb").write(local + central + end)
elif case == "duplicate":  # two entries of the same name: the last would silently win
    import warnings
    warnings.simplefilter("ignore")
    write([(TOP + "/piano.sfz", b"<region> sample=a.wav\n"), (TOP + "/piano.sfz", b"<region> sample=b.wav\n")])
elif case == "case_clash":  # names that differ only in letter case: one file where case is ignored
    write([(TOP + "/piano.sfz", b"<region> sample=a.wav\n"), (TOP + "/PIANO.sfz", b"<region> sample=b.wav\n")])
elif case == "folder_case_clash":  # folders that differ only in letter case
    write([(TOP + "/samples/a.wav", b"a"), (TOP + "/Samples/b.wav", b"b")])
else:
    sys.exit("unknown case " + case)
