// rw_stream.cpp -- the renderer kit's binary streams (memory and file), big-endian numbers,
// chunk headers with library stamps, chunk search and string chunks.

#include <cstdio>

#include "renderkit/rw_local.h"

// ---- File interface ------------------------------------------------------------------------
namespace {
// Moves bytes between callers and a memory block or a C file, and builds big-endian numbers, chunk
// headers and string chunks on top of that. Everything passes through the basic read, write and
// skip calls, which keep two counts: one for the backing store and one for the stream, which
// starts at 0 on opening. Reading a chunk header records where that chunk ends; a nested header
// overwrites the record, so a reader must save the end before it looks for inner chunks and close
// the outer chunk with the saved value. Failures set the error and return null, false or a short
// count.
void* file_open(const char* name, const char* access) { return std::fopen(name, access); }
s32 file_close(void* fp) { return std::fclose(static_cast<FILE*>(fp)); }
u32 file_read(void* b, u32 size, u32 count, void* fp) {
  return u32(std::fread(b, size, count, static_cast<FILE*>(fp)));
}
u32 file_write(const void* b, u32 size, u32 count, void* fp) {
  return u32(std::fwrite(b, size, count, static_cast<FILE*>(fp)));
}
s32 file_seek(void* fp, s32 offset, s32 whence) {
  return std::fseek(static_cast<FILE*>(fp), offset, whence);
}
s32 file_tell(void* fp) { return s32(std::ftell(static_cast<FILE*>(fp))); }
s32 file_flush(void* fp) { return std::fflush(static_cast<FILE*>(fp)); }

// The file streams below call through this table, and RwOsGetFileInterface hands out its address,
// so replacing an entry redirects later file access.
RwFileFunctions file_funcs = {file_open, file_close, file_read, file_write,
                              file_seek, file_tell,  file_flush};
}  // namespace

RwFileFunctions* RwOsGetFileInterface() { return &file_funcs; }

// ---- Versions ------------------------------------------------------------------------------
u32 RwChunkVersionStamp(u32 version, u32 build) {
  // The upper half holds the version less 0x30000, the lower half the build: version 0x34002 with
  // build 5 gives 0x40020005. RwChunkStampVersion adds the 0x30000 back, so versions from 0x30000
  // to 0x3FFFF survive the round trip.
  return ((version - 0x30000u) << 16) | (build & 0xFFFFu);
}
u32 RwChunkStampVersion(u32 stamp) { return 0x30000u + (stamp >> 16); }
u32 RwChunkStampBuild(u32 stamp) { return stamp & 0xFFFFu; }

RwBool _rwStreamVersionIsReadable(u32 version, const char* what) {
  if (version >= rwLIBRARYMINVERSION && version <= rwLIBRARYMAXVERSION) return TRUE;
  _rwErrorSetf(rwE_BADVERSION, "%s: library version 0x%x is outside 0x%x to 0x%x", what, version,
               rwLIBRARYMINVERSION, rwLIBRARYMAXVERSION);
  return FALSE;
}

// ---- Streams ---------------------------------------------------------------------------------
RwStream* RwStreamOpen(RwStreamType type, RwStreamAccessType access, const void* data) {
  // For a memory stream data points to an RwMemory, for a file name stream to the path, and for a
  // file stream it is the open file itself.
  if (access != rwSTREAMREAD && access != rwSTREAMWRITE && access != rwSTREAMAPPEND) {
    _rwErrorSetf(rwE_BADARG, "RwStreamOpen: bad access type %d", access);
    return nullptr;
  }
  if (!data) {
    _rwErrorSetf(rwE_BADARG, "RwStreamOpen: no data");
    return nullptr;
  }
  auto* s = static_cast<RwStream*>(RwCalloc(1, sizeof(RwStream)));
  if (!s) return nullptr;
  s->type = type;
  s->accessType = access;
  s->position = 0;
  switch (type) {
    case rwSTREAMMEMORY: {
      auto* mem = static_cast<RwMemory*>(const_cast<void*>(data));
      RwStreamMemory& m = s->Type.memory;
      // The caller's RwMemory is remembered, not copied: RwStreamWrite consults it and
      // RwStreamClose stores the result in it, so it must outlive the stream.
      m.out = mem;
      if (access == rwSTREAMREAD) {
        m.start = mem->start;
        // A null block reads as an empty stream, whatever length the caller gave.
        m.nSize = mem->start ? mem->length : 0;
        m.capacity = m.nSize;
      } else if (!mem->start) {
        // A growing block of the stream's own, handed to the caller on close.
        m.start = nullptr;
        m.nSize = 0;
        m.capacity = 0;
      } else {
        // Writing into the caller's block: never beyond its length.
        m.start = mem->start;
        m.capacity = mem->length;
        m.nSize = access == rwSTREAMAPPEND ? mem->length : 0;
        m.position = m.nSize;
      }
      if (access == rwSTREAMAPPEND && !mem->start) m.position = 0;
      return s;
    }
    case rwSTREAMFILE:
    case rwSTREAMFILENAME: {
      RwStreamFile& f = s->Type.file;
      if (type == rwSTREAMFILENAME) {
        const char* mode = access == rwSTREAMREAD ? "rb" : access == rwSTREAMWRITE ? "wb" : "ab";
        f.fpFile = file_funcs.rwfopen(static_cast<const char*>(data), mode);
        if (!f.fpFile) {
          _rwErrorSetf(rwE_READ, "RwStreamOpen: cannot open \"%s\"",
                       static_cast<const char*>(data));
          RwFree(s);
          return nullptr;
        }
        f.ownsFile = TRUE;
      } else {
        f.fpFile = const_cast<void*>(data);
        f.ownsFile = FALSE;
      }
      if (access == rwSTREAMREAD) {
        // Measures from the file's present position, not its beginning: a file of 100 bytes handed
        // over at offset 40 gives a size of 60. The old position is restored afterwards, as the
        // reads go on from there.
        s32 here = file_funcs.rwftell(f.fpFile);
        if (here < 0 || file_funcs.rwfseek(f.fpFile, 0, SEEK_END) != 0) {
          _rwErrorSetf(rwE_READ, "RwStreamOpen: the file cannot be measured");
          if (f.ownsFile) file_funcs.rwfclose(f.fpFile);
          RwFree(s);
          return nullptr;
        }
        s32 end = file_funcs.rwftell(f.fpFile);
        file_funcs.rwfseek(f.fpFile, here, SEEK_SET);
        f.size = end > here ? u32(end - here) : 0;
      }
      return s;
    }
    default:
      _rwErrorSetf(rwE_BADARG, "RwStreamOpen: bad stream type %d", type);
      RwFree(s);
      return nullptr;
  }
}

// For a written memory stream the block and its used length go back to the RwMemory given at
// opening, and to data as well if that is another one. The block itself is not freed and is the
// caller's from here on. A file is closed only if the stream opened it by name.
RwBool RwStreamClose(RwStream* stream, void* data) {
  if (!stream) return FALSE;
  if (stream->type == rwSTREAMMEMORY) {
    RwStreamMemory& m = stream->Type.memory;
    if (stream->accessType != rwSTREAMREAD && m.out) {
      m.out->start = m.start;
      m.out->length = m.nSize;
    }
    if (data && data != m.out) {
      auto* out = static_cast<RwMemory*>(data);
      out->start = m.start;
      out->length = m.nSize;
    }
  } else if (stream->Type.file.ownsFile) {
    file_funcs.rwfclose(stream->Type.file.fpFile);
  }
  RwFree(stream);
  return TRUE;
}

u32 RwStreamBytesLeft(const RwStream* s) {
  // Streams open for writing report 0, which readers such as RwStreamFindChunk must allow for.
  if (s->accessType != rwSTREAMREAD) return 0;
  if (s->type == rwSTREAMMEMORY) return s->Type.memory.nSize - s->Type.memory.position;
  return s->Type.file.size - s->Type.file.position;
}

u8* RwStreamGetCurrentAddress(const RwStream* s) {
  if (s->type != rwSTREAMMEMORY || !s->Type.memory.start) return nullptr;
  return s->Type.memory.start + s->Type.memory.position;
}

// Delivers what is there when less is left than asked for, sets the read error and returns the
// short count. Callers that need the full amount compare the result or use rw_read_exact.
u32 RwStreamRead(RwStream* s, void* buffer, u32 length) {
  if (s->accessType != rwSTREAMREAD) {
    _rwErrorSetf(rwE_BADARG, "RwStreamRead: the stream is not open for reading");
    return 0;
  }
  u32 left = RwStreamBytesLeft(s);
  u32 n = length < left ? length : left;
  if (s->type == rwSTREAMMEMORY) {
    // An empty stream may have a null start, so nothing is copied for zero bytes.
    if (n) std::memcpy(buffer, s->Type.memory.start + s->Type.memory.position, n);
    s->Type.memory.position += n;
  } else {
    n = file_funcs.rwfread(buffer, 1, n, s->Type.file.fpFile);
    s->Type.file.position += n;
  }
  s->position += s32(n);
  if (n < length)
    _rwErrorSetf(rwE_READ, "stream ends early: %u of %u bytes read at offset %d", n, length,
                 s->position - s32(n));
  return n;
}

RwStream* RwStreamWrite(RwStream* s, const void* buffer, u32 length) {
  if (s->accessType == rwSTREAMREAD) {
    _rwErrorSetf(rwE_BADARG, "RwStreamWrite: the stream is open for reading");
    return nullptr;
  }
  if (s->type == rwSTREAMMEMORY) {
    RwStreamMemory& m = s->Type.memory;
    // The sum is formed in 64 bits so that a position near the top of the 32-bit range cannot wrap
    // and pass the capacity test.
    u64 end = u64(m.position) + length;
    if (end > 0xFFFFFFF0u) {
      _rwErrorSetf(rwE_WRITE, "RwStreamWrite: memory stream above 4 GB");
      return nullptr;
    }
    if (end > m.capacity) {
      // While the stream writes into the block the caller supplied, start still equals out->start;
      // that block cannot be moved, so running out of room is an error. A block of the stream's
      // own has a null out->start and may grow.
      if (m.out && m.out->start && m.start == m.out->start) {
        _rwErrorSetf(rwE_WRITE, "RwStreamWrite: the block of %u bytes is full", m.capacity);
        return nullptr;
      }
      // Doubles from 256 until the data fits: a first write of 600 bytes gives 256, 512, 1024.
      // Above 0x7FFFFFFF doubling would overflow, so the exact size is taken.
      u32 cap = m.capacity ? m.capacity : 256;
      while (cap < end) cap = cap > 0x7FFFFFFFu ? u32(end) : cap * 2;
      u8* p = static_cast<u8*>(RwRealloc(m.start, cap));
      if (!p) return nullptr;
      m.start = p;
      m.capacity = cap;
    }
    if (length) std::memcpy(m.start + m.position, buffer, length);
    m.position += length;
    // nSize is the high-water mark that RwStreamClose reports as the length.
    if (m.position > m.nSize) m.nSize = m.position;
  } else {
    if (file_funcs.rwfwrite(buffer, 1, length, s->Type.file.fpFile) != length) {
      _rwErrorSetf(rwE_WRITE, "RwStreamWrite: the file refused %u bytes", length);
      return nullptr;
    }
    s->Type.file.position += length;
  }
  s->position += s32(length);
  return s;
}

// Moves forward without delivering data. Asking for more than is left fails and moves nothing.
RwStream* RwStreamSkip(RwStream* s, u32 offset) {
  if (s->accessType != rwSTREAMREAD) {
    _rwErrorSetf(rwE_BADARG, "RwStreamSkip: the stream is not open for reading");
    return nullptr;
  }
  if (offset > RwStreamBytesLeft(s)) {
    _rwErrorSetf(rwE_READ, "stream ends early: cannot skip %u bytes at offset %d (%u left)", offset,
                 s->position, RwStreamBytesLeft(s));
    return nullptr;
  }
  if (s->type == rwSTREAMMEMORY) {
    s->Type.memory.position += offset;
  } else {
    if (file_funcs.rwfseek(s->Type.file.fpFile, s32(offset), SEEK_CUR) != 0) {
      _rwErrorSetf(rwE_READ, "RwStreamSkip: seek failed");
      return nullptr;
    }
    s->Type.file.position += offset;
  }
  s->position += s32(offset);
  return s;
}

// Replaces the general read error with one that names the item; the offset shown is where the
// stream stopped, after the partial read.
bool rw_read_exact(RwStream* s, void* buffer, u32 n, const char* what) {
  if (RwStreamRead(s, buffer, n) == n) return true;
  _rwErrorSetf(rwE_READ, "%s: stream ends early (%u bytes wanted at offset %d)", what, n,
               s->position);
  return false;
}

// ---- Numbers ---------------------------------------------------------------------------------
RwStream* RwStreamReadInt32(RwStream* s, s32* ints, u32 numBytes) {
  if (!rw_read_exact(s, ints, numBytes, "32-bit words")) return nullptr;
  for (u32 i = 0; i < numBytes / 4; ++i) {
    u32 v = rw_be32(reinterpret_cast<const u8*>(&ints[i]));
    ints[i] = s32(v);
  }
  return s;
}

RwStream* RwStreamReadReal(RwStream* s, f32* reals, u32 numBytes) {
  return RwStreamReadInt32(s, reinterpret_cast<s32*>(reals), numBytes);
}

RwStream* RwStreamReadInt16(RwStream* s, s16* ints, u32 numBytes) {
  if (!rw_read_exact(s, ints, numBytes, "16-bit words")) return nullptr;
  for (u32 i = 0; i < numBytes / 2; ++i) {
    const u8* p = reinterpret_cast<const u8*>(&ints[i]);
    ints[i] = s16((u16(p[0]) << 8) | p[1]);
  }
  return s;
}

// Converts through a small buffer so that the source stays untouched: 600 bytes go out as 256, 256
// and 88. numBytes must be a multiple of 4, because buf is filled in whole words.
RwStream* RwStreamWriteInt32(RwStream* s, const s32* ints, u32 numBytes) {
  u8 buf[256];
  u32 done = 0;
  while (done < numBytes) {
    u32 n = numBytes - done < sizeof buf ? numBytes - done : u32(sizeof buf);
    for (u32 i = 0; i < n / 4; ++i) rw_put_be32(buf + 4 * i, u32(ints[done / 4 + i]));
    if (!RwStreamWrite(s, buf, n)) return nullptr;
    done += n;
  }
  return s;
}

RwStream* RwStreamWriteReal(RwStream* s, const f32* reals, u32 numBytes) {
  return RwStreamWriteInt32(s, reinterpret_cast<const s32*>(reals), numBytes);
}

RwStream* RwStreamWriteInt16(RwStream* s, const s16* ints, u32 numBytes) {
  for (u32 i = 0; i < numBytes / 2; ++i) {
    u8 b[2] = {u8(u16(ints[i]) >> 8), u8(ints[i])};
    if (!RwStreamWrite(s, b, 2)) return nullptr;
  }
  return s;
}

RwStream* RwStreamReadMatrix(RwStream* s, RwMatrix* m) {
  // Transfers the whole 64-byte struct as 16 words, so the flags and pads between the rows are in
  // the stream too.
  return RwStreamReadInt32(s, reinterpret_cast<s32*>(m), sizeof(RwMatrix));
}
RwStream* RwStreamWriteMatrix(RwStream* s, const RwMatrix* m) {
  return RwStreamWriteInt32(s, reinterpret_cast<const s32*>(m), sizeof(RwMatrix));
}

// ---- Chunks ----------------------------------------------------------------------------------
RwStream* RwStreamReadChunkHeaderInfo(RwStream* s, RwChunkHeaderInfo* info) {
  u32 w[3];
  if (RwStreamRead(s, w, 12) != 12) {
    _rwErrorSetf(rwE_READ, "chunk header: stream ends early at offset %d", s->position);
    return nullptr;
  }
  info->type = rw_be32(reinterpret_cast<u8*>(&w[0]));
  info->length = rw_be32(reinterpret_cast<u8*>(&w[1]));
  u32 stamp = rw_be32(reinterpret_cast<u8*>(&w[2]));
  info->version = RwChunkStampVersion(stamp);
  info->buildNum = RwChunkStampBuild(stamp);
  info->isComplex = info->type != rwID_STRUCT && info->type != rwID_STRING;
  // Stops at 0x7FFFFFFF when a huge length would overflow the signed position. Otherwise a header
  // ending at position 12 with length 20 gives an end of 32.
  s->chunkEnd =
      info->length > 0x7FFFFFFFu - u32(s->position) ? 0x7FFFFFFF : s->position + s32(info->length);
  return s;
}

s32 _rwStreamChunkEnd(const RwStream* s) { return s->chunkEnd; }

// Brings the stream to the end saved by the caller: unread bytes are skipped, while having read
// beyond it is an error because the next header would be misread.
RwBool _rwStreamCloseChunk(RwStream* s, s32 end, const char* what) {
  if (s->position > end) {
    _rwErrorSetf(rwE_BADCHUNK, "%s: its contents run %d bytes past the chunk's end", what,
                 s->position - end);
    return FALSE;
  }
  return s->position == end || RwStreamSkip(s, u32(end - s->position)) ? TRUE : FALSE;
}

RwBool RwStreamReadChunkHeader(RwStream* s, u32* type, u32* length, u32* version, u32* buildNum) {
  RwChunkHeaderInfo h;
  if (!RwStreamReadChunkHeaderInfo(s, &h)) return FALSE;
  if (type) *type = h.type;
  if (length) *length = h.length;
  if (version) *version = h.version;
  if (buildNum) *buildNum = h.buildNum;
  return TRUE;
}

// Walks over sibling chunks until the type matches and leaves the stream at the first byte of its
// contents. Chunks passed over are skipped whole, so a match nested inside one is not seen, and a
// failed search does not return to where it started.
RwBool RwStreamFindChunk(RwStream* s, u32 type, u32* lengthOut, u32* versionOut) {
  for (;;) {
    RwChunkHeaderInfo h;
    if (RwStreamBytesLeft(s) < rwCHUNKHEADERSIZE && s->accessType == rwSTREAMREAD) {
      _rwErrorSetf(rwE_BADCHUNK, "chunk 0x%x not found before offset %d", type, s->position);
      return FALSE;
    }
    if (!RwStreamReadChunkHeaderInfo(s, &h)) return FALSE;
    if (h.type == type) {
      // Checked here so that callers can size their reads by the length without running off the
      // stream.
      if (h.length > RwStreamBytesLeft(s)) {
        _rwErrorSetf(rwE_READ, "chunk 0x%x at offset %d claims %u bytes, %u are left", type,
                     s->position - 12, h.length, RwStreamBytesLeft(s));
        return FALSE;
      }
      if (lengthOut) *lengthOut = h.length;
      if (versionOut) *versionOut = h.version;
      return TRUE;
    }
    if (!RwStreamSkip(s, h.length)) return FALSE;
  }
}

RwStream* _rwStreamWriteVersionedChunkHeader(RwStream* s, s32 type, s32 size, u32 version,
                                             u32 buildNum) {
  u8 b[12];
  rw_put_be32(b, u32(type));
  rw_put_be32(b + 4, u32(size));
  rw_put_be32(b + 8, RwChunkVersionStamp(version, buildNum));
  return RwStreamWrite(s, b, 12);
}

RwStream* RwStreamWriteChunkHeader(RwStream* s, s32 type, s32 size) {
  return _rwStreamWriteVersionedChunkHeader(s, type, size, rwLIBRARYCURRENTVERSION,
                                            rwLIBRARYBUILDNUM);
}

// length must not be null, as it is read here. The minimum lets callers subtract their fixed part
// from the length without wrapping.
RwBool _rwStreamFindStruct(RwStream* s, u32* length, u32 minLength, const char* what) {
  u32 version = 0;
  if (!RwStreamFindChunk(s, rwID_STRUCT, length, &version)) return FALSE;
  if (!_rwStreamVersionIsReadable(version, what)) return FALSE;
  if (*length < minLength) {
    rw_error_chunk(what, minLength, *length);
    return FALSE;
  }
  return TRUE;
}

s32 _rwStringStreamGetSize(const char* string) {
  u32 n = u32(std::strlen(string)) + 1;
  // Header plus the string with its terminator, rounded up to 4: "wood" needs 5 bytes, padded to
  // 8, so 20 in all. An empty string still takes 4 bytes after the header. Must agree with
  // _rwStringStreamWrite, since enclosing chunk lengths are built from it.
  return s32(rwCHUNKHEADERSIZE + ((n + 3) & ~3u));
}

RwStream* _rwStringStreamWrite(const char* string, RwStream* s) {
  u32 n = u32(std::strlen(string)) + 1;
  u32 padded = (n + 3) & ~3u;
  if (!RwStreamWriteChunkHeader(s, rwID_STRING, s32(padded))) return nullptr;
  if (!RwStreamWrite(s, string, n)) return nullptr;
  static const u8 zeros[4] = {0, 0, 0, 0};
  return padded > n ? RwStreamWrite(s, zeros, padded - n) : s;
}

char* _rwStringStreamFindAndRead(char* buffer, u32 size, RwStream* s) {
  if (size == 0) return nullptr;
  u32 length = 0;
  if (!RwStreamFindChunk(s, rwID_STRING, &length, nullptr)) return nullptr;
  // Keeps at most size - 1 bytes to leave room for the terminator. With a buffer of 32, a chunk of
  // 40 keeps 31 and skips 9, so the stream still ends up behind the chunk.
  u32 keep = length < size ? length : size - 1;
  if (!rw_read_exact(s, buffer, keep, "string chunk")) return nullptr;
  buffer[keep] = '\0';
  if (length > keep && !RwStreamSkip(s, length - keep)) return nullptr;
  buffer[size - 1] = '\0';
  return buffer;
}
