#!/usr/bin/env python3
"""Writes a minimal 32-bit Windows module holding only resources, for the plug-in list's tests.

usage: make_windows_module.py OUT TYPE:ID:HEX [TYPE:ID:HEX ...]
Each argument is one resource: its type name (a string such as PIPL, PIMI, _8BFM), its
integer name and its bytes in hexadecimal. With --check, pefile reads the file back and
prints the resources it found (TYPE ID SIZE per line).
"""
import struct
import sys


def build(resources):
    # The resource tree: types (named), then integer names, then one language each.
    types = {}
    for rtype, rid, data in resources:
        types.setdefault(rtype, []).append((rid, data))
    type_names = sorted(types)
    # Directory sizes: root, one per type, one per (type, name).
    dir_size = lambda n: 16 + 8 * n
    layout = dir_size(len(type_names))
    type_dirs = {}
    for t in type_names:
        type_dirs[t] = layout
        layout += dir_size(len(types[t]))
    name_dirs = {}
    for t in type_names:
        for rid, _ in types[t]:
            name_dirs[(t, rid)] = layout
            layout += dir_size(1)
    data_entries = {}
    for t in type_names:
        for rid, _ in types[t]:
            data_entries[(t, rid)] = layout
            layout += 16
    strings = {}
    for t in type_names:
        strings[t] = layout
        layout += 2 + 2 * len(t)
    layout = (layout + 3) & ~3
    blobs = {}
    for t in type_names:
        for rid, data in types[t]:
            blobs[(t, rid)] = layout
            layout += (len(data) + 3) & ~3
    rva = 0x1000
    out = bytearray(layout)

    def directory(at, named, ids):
        struct.pack_into('<IIHHHH', out, at, 0, 0, 4, 0, named, ids)

    directory(0, len(type_names), 0)
    for i, t in enumerate(type_names):
        struct.pack_into('<II', out, 16 + 8 * i, 0x80000000 | strings[t], 0x80000000 | type_dirs[t])
        entries = sorted(types[t])
        directory(type_dirs[t], 0, len(entries))
        for k, (rid, data) in enumerate(entries):
            struct.pack_into('<II', out, type_dirs[t] + 16 + 8 * k, rid, 0x80000000 | name_dirs[(t, rid)])
            directory(name_dirs[(t, rid)], 0, 1)
            struct.pack_into('<II', out, name_dirs[(t, rid)] + 16, 0x409, data_entries[(t, rid)])
            struct.pack_into('<IIII', out, data_entries[(t, rid)], rva + blobs[(t, rid)], len(data), 0, 0)
            out[blobs[(t, rid)]:blobs[(t, rid)] + len(data)] = data
        struct.pack_into('<H', out, strings[t], len(t))
        out[strings[t] + 2:strings[t] + 2 + 2 * len(t)] = t.encode('utf-16-le')
    rsrc = bytes(out)
    raw_size = (len(rsrc) + 0x1FF) & ~0x1FF

    dos = bytearray(64)
    dos[0:2] = b'MZ'
    struct.pack_into('<I', dos, 0x3C, 64)
    coff = struct.pack('<HHIIIHH', 0x14C, 1, 0, 0, 0, 224, 0x2102)
    optional = bytearray(224)
    struct.pack_into('<HBB', optional, 0, 0x10B, 6, 0)
    struct.pack_into('<I', optional, 28, 0x10000000)  # image base
    struct.pack_into('<II', optional, 32, 0x1000, 0x200)  # section and file alignment
    struct.pack_into('<I', optional, 56, 0x1000 + ((len(rsrc) + 0xFFF) & ~0xFFF))  # image size
    struct.pack_into('<I', optional, 60, 0x200)  # headers size
    struct.pack_into('<H', optional, 68, 2)  # subsystem
    struct.pack_into('<I', optional, 92, 16)  # data directories
    struct.pack_into('<II', optional, 96 + 16, rva, len(rsrc))
    section = struct.pack('<8sIIIIIIHHI', b'.rsrc', len(rsrc), rva, raw_size, 0x200, 0, 0, 0, 0, 0x40000040)
    headers = bytes(dos) + b'PE\0\0' + coff + bytes(optional) + section
    headers += bytes(0x200 - len(headers))
    return headers + rsrc + bytes(raw_size - len(rsrc))


def main():
    args = sys.argv[1:]
    if args and args[0] == '--check':
        import pefile
        pe = pefile.PE(args[1])
        for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for n in t.directory.entries:
                for lang in n.directory.entries:
                    print(str(t.name), n.id, lang.data.struct.Size)
        return
    resources = []
    for resource in args[1:]:
        rtype, rid, data = resource.split(':')
        resources.append((rtype, int(rid), bytes.fromhex(data)))
    with open(args[0], 'wb') as f:
        f.write(build(resources))


main()
