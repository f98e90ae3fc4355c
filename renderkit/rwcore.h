// rwcore.h -- the renderer kit's core: vectors and matrices, errors, memory, the engine and its
// plug-in registries, binary streams and chunks, frames, rasters, textures and dictionaries.
#pragma once

#include "platform/console_memory.h"
#include "platform/types.h"

// ---- Basic types ------------------------------------------------------------------------
typedef f32 RwReal;
typedef s32 RwInt32;
typedef u32 RwUInt32;
typedef BOOL RwBool;

struct RwV2d {
  f32 x, y;
};
struct RwV3d {
  f32 x, y, z;
};
struct RwSphere {
  RwV3d center;
  f32 radius;
};
struct RwBBox {
  RwV3d sup, inf;
};
struct RwRGBA {
  u8 red, green, blue, alpha;
};
struct RwRGBAReal {
  f32 red, green, blue, alpha;
};
struct RwTexCoords {
  f32 u, v;
};
static_assert(sizeof(RwRGBA) == 4 && sizeof(RwTexCoords) == 8 && sizeof(RwSphere) == 16);

// The kit's 64-byte matrix: rows right, up, at and pos; row vectors are multiplied on the left.
struct RwMatrix {
  RwV3d right;
  u32 flags;
  RwV3d up;
  u32 pad1;
  RwV3d at;
  u32 pad2;
  RwV3d pos;
  u32 pad3;
};
static_assert(sizeof(RwMatrix) == 64);
static_assert(offsetof(RwMatrix, flags) == 12 && offsetof(RwMatrix, pos) == 48);

// Matrix flag word: the type in the low bits, and the identity mark.
constexpr u32 rwMATRIXTYPENORMAL = 0x00000001;
constexpr u32 rwMATRIXTYPEORTHOGONAL = 0x00000002;
constexpr u32 rwMATRIXTYPEORTHONORMAL = 0x00000003;
constexpr u32 rwMATRIXTYPEMASK = 0x00000003;
constexpr u32 rwMATRIXINTERNALIDENTITY = 0x00020000;

// How a new transformation combines with a matrix's current one.
enum RwOpCombineType : s32 {
  rwCOMBINEREPLACE = 0,     // the matrix becomes the transformation
  rwCOMBINEPRECONCAT = 1,   // transformation x matrix
  rwCOMBINEPOSTCONCAT = 2,  // matrix x transformation
};

// Quaternion: imaginary part then real part.
struct RtQuat {
  RwV3d imag;
  f32 real;
};

// ---- Vector and matrix operations (out pointer first where there is one) ----------------
void RwV3dAdd(RwV3d* out, const RwV3d* a, const RwV3d* b);
void RwV3dSub(RwV3d* out, const RwV3d* a, const RwV3d* b);
void RwV3dScale(RwV3d* out, const RwV3d* a, f32 s);
f32 RwV3dDotProduct(const RwV3d* a, const RwV3d* b);
void RwV3dCrossProduct(RwV3d* out, const RwV3d* a, const RwV3d* b);
f32 RwV3dLength(const RwV3d* a);
// Normalises in into out and returns in's length; a zero vector stays zero.
f32 RwV3dNormalize(RwV3d* out, const RwV3d* in);
// Points: p x rotation rows + pos. Vectors: rotation rows only. in and out may be the same.
RwV3d* RwV3dTransformPoints(RwV3d* out, const RwV3d* in, s32 count, const RwMatrix* m);
RwV3d* RwV3dTransformVectors(RwV3d* out, const RwV3d* in, s32 count, const RwMatrix* m);

RwMatrix* RwMatrixCreate();  // identity; null when out of memory
RwBool RwMatrixDestroy(RwMatrix* m);
void RwMatrixCopy(RwMatrix* dst, const RwMatrix* src);
void RwMatrixSetIdentity(RwMatrix* m);  // flags: orthonormal and identity
// dst = a x b (apply a, then b). dst may not alias a or b.
RwMatrix* RwMatrixMultiply(RwMatrix* dst, const RwMatrix* a, const RwMatrix* b);
// dst = inverse of src (general affine inverse); a singular matrix gives null and dst untouched.
RwMatrix* RwMatrixInvert(RwMatrix* dst, const RwMatrix* src);
// Rotation about axis (need not be unit) by angle degrees, combined as op says.
RwMatrix* RwMatrixRotate(RwMatrix* m, const RwV3d* axis, f32 angle, RwOpCombineType op);
RwMatrix* RwMatrixTranslate(RwMatrix* m, const RwV3d* t, RwOpCombineType op);
RwMatrix* RwMatrixScale(RwMatrix* m, const RwV3d* s, RwOpCombineType op);
RwMatrix* RwMatrixTransform(RwMatrix* m, const RwMatrix* t, RwOpCombineType op);
// Re-derives the type bits from the rows (orthonormal when the rows are unit and square).
RwMatrix* RwMatrixUpdate(RwMatrix* m);
// Makes the rotation rows orthonormal (at kept, then up, then right).
RwMatrix* RwMatrixOrthoNormalize(RwMatrix* dst, const RwMatrix* src);
// Rotation of the matrix's rotation rows as a unit quaternion.
RtQuat* RtQuatConvertFromMatrix(RtQuat* q, const RwMatrix* m);
// Rotation rows from a unit quaternion (position kept).
RwMatrix* RtQuatConvertToMatrix(const RtQuat* q, RwMatrix* m);

// ---- Errors ------------------------------------------------------------------------------
struct RwError {
  s32 pluginID;   // 0 for the core
  s32 errorCode;  // an rwE_* value
};
enum : s32 {
  rwE_NONE = 0,
  rwE_NOMEM = 1,       // an allocation failed
  rwE_BADVERSION = 2,  // a chunk's library version is outside what the kit reads
  rwE_READ = 3,        // a stream ended early or a chunk ran past its parent
  rwE_BADCHUNK = 4,    // a chunk is missing or its contents are inconsistent
  rwE_NOTINIT = 5,     // the engine (or the needed plug-in) is not started
  rwE_BADARG = 6,      // an argument is out of range
  rwE_WRITE = 7,       // a stream refused a write
  rwE_STATE = 8,       // the call is not allowed in the engine's current state
};
// Records the error (the last one wins) with a message for the log; returns err.
RwError* RwErrorSet(const RwError* err);
RwError* RwErrorGet(RwError* out);  // the last error, then cleared
// The message of the last error ("" when none).
const char* RwErrorGetMessage();
// Kit-internal: sets the error with a formatted message.
void _rwErrorSetf(s32 code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- Memory ------------------------------------------------------------------------------
// The memory-function record handed to RwEngineInit: allocate, free, reallocate, clear-allocate.
struct RwMemoryFunctions {
  void* (*rwmalloc)(u32 size);
  void (*rwfree)(void* block);
  void* (*rwrealloc)(void* block, u32 size);
  void* (*rwcalloc)(u32 count, u32 size);
};
// Every allocation of the kit goes through the record given to RwEngineInit (the host's allocator
// when it is given none; the game gives its heap hooks). They fail (null)
// while the engine is not initialised.
void* RwMalloc(u32 size);
void RwFree(void* block);
void* RwRealloc(void* block, u32 size);
void* RwCalloc(u32 count, u32 size);
const RwMemoryFunctions* RwOsGetMemoryInterface();

// A pool of equal entries carved from blocks of the kit's allocator.
struct RwFreeList;
RwFreeList* RwFreeListCreate(s32 entrySize, s32 entriesPerBlock, s32 alignment);
RwBool RwFreeListDestroy(RwFreeList* fl);  // frees every block; entries become invalid
void* RwFreeListAlloc(RwFreeList* fl);     // null when out of memory
RwFreeList* RwFreeListFree(RwFreeList* fl, void* entry);
// Frees the blocks of every free list whose entries are all free; returns the bytes freed.
s32 RwFreeListPurgeAllFreeLists();

// ---- File interface ------------------------------------------------------------------------
// The functions file streams use; the game replaces them (RwOsGetFileInterface) to switch the
// kit's own file access off.
struct RwFileFunctions {
  void* (*rwfopen)(const char* name, const char* access);
  s32 (*rwfclose)(void* fp);
  u32 (*rwfread)(void* buffer, u32 size, u32 count, void* fp);
  u32 (*rwfwrite)(const void* buffer, u32 size, u32 count, void* fp);
  s32 (*rwfseek)(void* fp, s32 offset, s32 whence);  // 0 on success
  s32 (*rwftell)(void* fp);
  s32 (*rwfflush)(void* fp);
};
RwFileFunctions* RwOsGetFileInterface();

// ---- Plug-in registries ------------------------------------------------------------------
typedef void* (*RwPluginObjectConstructor)(void* object, s32 offset, s32 size);
typedef void* (*RwPluginObjectDestructor)(void* object, s32 offset, s32 size);
typedef void* (*RwPluginObjectCopy)(void* dst, const void* src, s32 offset, s32 size);
struct RwStream;
typedef RwStream* (*RwPluginDataChunkReadCallBack)(RwStream* stream, s32 length, void* object,
                                                   s32 offset, s32 size);
typedef RwStream* (*RwPluginDataChunkWriteCallBack)(RwStream* stream, s32 length,
                                                    const void* object, s32 offset, s32 size);
typedef s32 (*RwPluginDataChunkGetSizeCallBack)(const void* object, s32 offset, s32 size);
typedef RwBool (*RwPluginDataChunkRightsCallBack)(void* object, s32 offset, s32 size,
                                                  u32 extraData);

struct RwPluginRegEntry;
// One registry per extensible object type: the base record's size and the plug-ins that extend
// it (each with its data's offset in the object, its functions and its stream functions).
struct RwPluginRegistry {
  s32 sizeOfStruct;      // base record
  s32 sizeOfRegistered;  // base record plus every plug-in's data
  s32 liveObjects;       // objects of the type that exist; plug-ins register only while 0
  RwPluginRegEntry* firstRegEntry;
  RwPluginRegEntry* lastRegEntry;
  const char* typeName;  // for messages
};
extern RwPluginRegistry engineTKList, frameTKList, textureTKList, clumpTKList, atomicTKList,
    geometryTKList, materialTKList, lightTKList, cameraTKList, worldTKList;

// Registers a plug-in's data of size bytes on the type; returns its offset in every object of
// the type, or -1 (id already registered, objects of the type exist, engine not initialised).
s32 _rwPluginRegistryAddPlugin(RwPluginRegistry* reg, s32 size, u32 pluginID,
                               RwPluginObjectConstructor ctor, RwPluginObjectDestructor dtor,
                               RwPluginObjectCopy copy);
// Gives a registered plug-in its stream functions; returns its offset or -1.
s32 _rwPluginRegistryAddPluginStream(RwPluginRegistry* reg, u32 pluginID,
                                     RwPluginDataChunkReadCallBack readCB,
                                     RwPluginDataChunkWriteCallBack writeCB,
                                     RwPluginDataChunkGetSizeCallBack getSizeCB);
s32 _rwPluginRegistrySetStreamRightsCallBack(RwPluginRegistry* reg, u32 pluginID,
                                             RwPluginDataChunkRightsCallBack rightsCB);
s32 _rwPluginRegistryGetPluginOffset(const RwPluginRegistry* reg, u32 pluginID);  // or -1
// Runs every constructor (in registration order) / destructor (reverse) / copier.
void* _rwPluginRegistryInitObject(const RwPluginRegistry* reg, void* object);
void* _rwPluginRegistryDeInitObject(const RwPluginRegistry* reg, void* object);
void* _rwPluginRegistryCopyObject(const RwPluginRegistry* reg, void* dst, const void* src);
// Reads the extension chunk that follows: each plug-in chunk goes to its plug-in's reader, an
// unknown one is skipped; a rights chunk is remembered. Null (error set) on a corrupt chunk.
const RwPluginRegistry* _rwPluginRegistryReadDataChunks(const RwPluginRegistry* reg,
                                                        RwStream* stream, void* object);
// Calls the rights callback of the plug-in named by the last rights chunk read for object.
const RwPluginRegistry* _rwPluginRegistryInvokeRights(const RwPluginRegistry* reg, u32 pluginID,
                                                      void* object, u32 extraData);
// Plug-in id and extra data of the last rights chunk read (id 0 when none).
void _rwPluginRegistryGetLastRights(u32* pluginID, u32* extraData);
// Writes the extension chunk of object: one chunk per plug-in whose size is above 0.
const RwPluginRegistry* _rwPluginRegistryWriteDataChunks(const RwPluginRegistry* reg,
                                                         RwStream* stream, const void* object);
s32 _rwPluginRegistryGetSize(const RwPluginRegistry* reg, const void* object);  // whole chunk

// Type-named registration calls.
s32 RwEngineRegisterPlugin(s32 size, u32 pluginID, RwPluginObjectConstructor ctor,
                           RwPluginObjectDestructor dtor);
s32 RwEngineGetPluginOffset(u32 pluginID);
s32 RwFrameRegisterPlugin(s32 size, u32 pluginID, RwPluginObjectConstructor ctor,
                          RwPluginObjectDestructor dtor, RwPluginObjectCopy copy);
s32 RwFrameRegisterPluginStream(u32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                RwPluginDataChunkWriteCallBack writeCB,
                                RwPluginDataChunkGetSizeCallBack getSizeCB);
s32 RwFrameGetPluginOffset(u32 pluginID);
s32 RwTextureRegisterPlugin(s32 size, u32 pluginID, RwPluginObjectConstructor ctor,
                            RwPluginObjectDestructor dtor, RwPluginObjectCopy copy);
s32 RwTextureGetPluginOffset(u32 pluginID);
s32 RwCameraRegisterPlugin(s32 size, u32 pluginID, RwPluginObjectConstructor ctor,
                           RwPluginObjectDestructor dtor, RwPluginObjectCopy copy);

// ---- Engine ------------------------------------------------------------------------------
// Instance data of engine-level plug-ins; allocated by RwEngineOpen.
extern void* RwEngineInstance;
// Starts the kit with the memory record (null: the kit's default, which is the same permanent
// heap hooks as rwmem.h's). Plug-ins register between RwEngineInit and RwEngineOpen.
RwBool RwEngineInit(const RwMemoryFunctions* memFuncs, u32 initFlags, u32 resArenaSize);
struct RwEngineOpenParams {
  void* displayID;
};
RwBool RwEngineOpen(const RwEngineOpenParams* params);
RwBool RwEngineStart();
RwBool RwEngineStop();
RwBool RwEngineClose();
// Ends the kit: frees the engine instance, forgets every plug-in registration.
RwBool RwEngineTerm();
// 0 not initialised, 1 initialised, 2 opened, 3 started.
s32 _rwEngineGetState();

// ---- Chunks and streams -------------------------------------------------------------------
// Chunk types of the kit.
enum : u32 {
  rwID_STRUCT = 0x01,
  rwID_STRING = 0x02,
  rwID_EXTENSION = 0x03,
  rwID_CAMERA = 0x05,
  rwID_TEXTURE = 0x06,
  rwID_MATERIAL = 0x07,
  rwID_MATLIST = 0x08,
  rwID_FRAMELIST = 0x0E,
  rwID_GEOMETRY = 0x0F,
  rwID_CLUMP = 0x10,
  rwID_LIGHT = 0x12,
  rwID_ATOMIC = 0x14,
  rwID_TEXTURENATIVE = 0x15,
  rwID_TEXDICTIONARY = 0x16,
  rwID_GEOMETRYLIST = 0x1A,
  rwID_RIGHTTORENDER = 0x1F,
  // Plug-in ids of the kit's own plug-ins (their chunks live in extension chunks).
  rwID_HANIMPLUGIN = 0x11E,
  rwID_MATERIALEFFECTSPLUGIN = 0x120,
  rwID_SKINPLUGIN = 0x116,
  rwID_BINMESHPLUGIN = 0x50E,
  rwID_WORLDPLUGIN = 0x0B,
};

// Library versions: the kit writes rwLIBRARYCURRENTVERSION and reads rwLIBRARYMINVERSION to
// rwLIBRARYMAXVERSION. A chunk's stamp holds (version - 0x30000) in its high 16 bits and the
// build number in its low 16 bits.
constexpr u32 rwLIBRARYCURRENTVERSION = 0x36003;
constexpr u32 rwLIBRARYMINVERSION = 0x34000;
constexpr u32 rwLIBRARYMAXVERSION = 0x36003;
constexpr u32 rwLIBRARYBUILDNUM = 0x0001;
u32 RwChunkVersionStamp(u32 version, u32 build);  // version 0x30000 to 0x3FFFF
u32 RwChunkStampVersion(u32 stamp);
u32 RwChunkStampBuild(u32 stamp);

enum RwStreamType : s32 {
  rwNASTREAM = 0,
  rwSTREAMFILE = 1,      // data: a file pointer opened through the file interface
  rwSTREAMFILENAME = 2,  // data: a path
  rwSTREAMMEMORY = 3,    // data: an RwMemory
};
enum RwStreamAccessType : s32 {
  rwNASTREAMACCESS = 0,
  rwSTREAMREAD = 1,
  rwSTREAMWRITE = 2,
  rwSTREAMAPPEND = 3,
};
// A block of memory for memory streams. A write stream opened with start null grows its own
// block; closing it stores the block and its length here (the caller frees it with RwFree).
struct RwMemory {
  u8* start;
  u32 length;
};
struct RwStreamMemory {
  u8* start;
  u32 position;
  u32 nSize;     // bytes of data
  u32 capacity;  // bytes allocated (write streams that own their block)
  RwMemory* out;
};
struct RwStreamFile {
  void* fpFile;
  u32 position;
  u32 size;  // read streams: the file's size
  RwBool ownsFile;
};
struct RwStream {
  RwStreamType type;
  RwStreamAccessType accessType;
  s32 position;  // bytes read, written or skipped since the stream was opened
  union {
    RwStreamMemory memory;
    RwStreamFile file;
  } Type;
  s32 chunkEnd;  // position where the chunk whose header was read last ends
};

RwStream* RwStreamOpen(RwStreamType type, RwStreamAccessType access, const void* data);
RwBool RwStreamClose(RwStream* stream, void* data);
// Reads up to length bytes; returns the bytes read (fewer only at the end of the stream).
u32 RwStreamRead(RwStream* stream, void* buffer, u32 length);
RwStream* RwStreamWrite(RwStream* stream, const void* buffer, u32 length);
// Skips offset bytes; null (error set) when that passes the end of the data.
RwStream* RwStreamSkip(RwStream* stream, u32 offset);
// Bytes left to read (memory and file read streams), else 0.
u32 RwStreamBytesLeft(const RwStream* stream);
// Memory streams: the address of the current position (for reading arrays in place).
u8* RwStreamGetCurrentAddress(const RwStream* stream);

// Big-endian numbers: read or write numBytes bytes of 32-bit (16-bit) words, converting to and
// from native order. Reads return null unless every byte was there.
RwStream* RwStreamReadInt32(RwStream* stream, s32* ints, u32 numBytes);
RwStream* RwStreamReadInt16(RwStream* stream, s16* ints, u32 numBytes);
RwStream* RwStreamReadReal(RwStream* stream, f32* reals, u32 numBytes);
RwStream* RwStreamWriteInt32(RwStream* stream, const s32* ints, u32 numBytes);
RwStream* RwStreamWriteInt16(RwStream* stream, const s16* ints, u32 numBytes);
RwStream* RwStreamWriteReal(RwStream* stream, const f32* reals, u32 numBytes);
// A matrix as 16 big-endian words (rows with their flag and pad words).
RwStream* RwStreamReadMatrix(RwStream* stream, RwMatrix* m);
RwStream* RwStreamWriteMatrix(RwStream* stream, const RwMatrix* m);

// Chunk header: type, body length, library stamp, all big-endian.
struct RwChunkHeaderInfo {
  u32 type;
  u32 length;
  u32 version;
  u32 buildNum;
  RwBool isComplex;
};
constexpr u32 rwCHUNKHEADERSIZE = 12;
RwBool RwStreamReadChunkHeader(RwStream* stream, u32* type, u32* length, u32* version,
                               u32* buildNum);
RwStream* RwStreamReadChunkHeaderInfo(RwStream* stream, RwChunkHeaderInfo* info);
// Skips chunks of other types until a chunk of the given type; its body length and version go
// to the out pointers (either may be null). FALSE (error set) at the end of the data, or when
// a skipped chunk runs past it.
RwBool RwStreamFindChunk(RwStream* stream, u32 type, u32* lengthOut, u32* versionOut);
// Writes a header with the current library version.
RwStream* _rwStreamWriteVersionedChunkHeader(RwStream* stream, s32 type, s32 size, u32 version,
                                             u32 buildNum);
RwStream* RwStreamWriteChunkHeader(RwStream* stream, s32 type, s32 size);
// FALSE (error set) unless version lies from rwLIBRARYMINVERSION to rwLIBRARYMAXVERSION.
RwBool _rwStreamVersionIsReadable(u32 version, const char* what);
// Readers of whole chunks note the chunk's end on entry (right after its header was read) and
// close it when done: FALSE (error set) when they read past its end, else the rest is skipped.
s32 _rwStreamChunkEnd(const RwStream* stream);
RwBool _rwStreamCloseChunk(RwStream* stream, s32 end, const char* what);
// Finds a struct chunk of a readable version and at least minLength bytes.
RwBool _rwStreamFindStruct(RwStream* stream, u32* length, u32 minLength, const char* what);
// String chunks: a NUL-terminated string padded to a multiple of 4 bytes.
RwStream* _rwStringStreamWrite(const char* string, RwStream* stream);
s32 _rwStringStreamGetSize(const char* string);  // whole chunk
// Reads a string chunk's text into buffer (at most size bytes with its NUL, truncating).
char* _rwStringStreamFindAndRead(char* buffer, u32 size, RwStream* stream);

// ---- Objects and lists ---------------------------------------------------------------------
struct RwLLLink {
  RwLLLink* next;
  RwLLLink* prev;
};
struct RwLinkList {
  RwLLLink link;
};
void rwLinkListInitialize(RwLinkList* list);
RwBool rwLinkListEmpty(const RwLinkList* list);
void rwLinkListAddLLLink(RwLinkList* list, RwLLLink* link);  // at the end
void rwLLLinkRemove(RwLLLink* link);                         // then points at itself
RwBool rwLLLinkAttached(const RwLLLink* link);
#define rwLLLinkGetData(linkPtr, type, field) \
  (reinterpret_cast<type*>(reinterpret_cast<u8*>(linkPtr) - offsetof(type, field)))

// The header of every kit object.
enum : u8 {
  rwFRAME = 0,
  rpATOMIC = 1,
  rpCLUMP = 2,
  rpLIGHT = 3,
  rwCAMERA = 4,
  rwTEXDICTIONARY = 6,
  rpWORLD = 7,
  rpGEOMETRY = 8,
};
struct RwObject {
  u8 type;
  u8 subType;
  u8 flags;
  u8 privateFlags;
  void* parent;  // frame objects: their frame; a frame: its root
};
struct RwFrame;
struct RwObjectHasFrame;
typedef RwObjectHasFrame* (*RwObjectHasFrameSyncFunction)(RwObjectHasFrame* object);
// Objects that hang on a frame (atomics, lights, cameras).
struct RwObjectHasFrame {
  RwObject object;
  RwLLLink lFrame;                    // in the frame's object list
  RwObjectHasFrameSyncFunction sync;  // called when the frame's world matrix changed
};
// Attaches the object to frame (null detaches), leaving any previous frame.
RwObjectHasFrame* _rwObjectHasFrameSetFrame(void* object, RwFrame* frame);

// ---- Frames ----------------------------------------------------------------------------------
// Private flags of a frame: a root carries the hierarchy flags, any frame the subtree flags.
constexpr u8 rwFRAMEPRIVATEHIERARCHYSYNCLTM = 0x01;
constexpr u8 rwFRAMEPRIVATEHIERARCHYSYNCOBJ = 0x02;
constexpr u8 rwFRAMEPRIVATESUBTREESYNCLTM = 0x04;
constexpr u8 rwFRAMEPRIVATESUBTREESYNCOBJ = 0x08;

struct RwFrame {
  RwObject object;           // type rwFRAME; parent = root frame of the hierarchy
  RwLLLink inDirtyListLink;  // roots with dirty frames, synchronised lazily
  RwMatrix modelling;        // relative to the parent
  RwMatrix ltm;              // world matrix, valid after synchronisation
  RwLinkList objectList;     // objects hanging on the frame
  RwFrame* child;            // first child
  RwFrame* next;             // next sibling
  RwFrame* parentFrame;      // null for a root
};
typedef RwFrame* (*RwFrameCallBack)(RwFrame* frame, void* data);
typedef RwObject* (*RwObjectCallBack)(RwObject* object, void* data);

RwFrame* RwFrameCreate();  // identity, no parent; null when out of memory
// Destroys the frame: its objects lose their frame, its children become roots.
RwBool RwFrameDestroy(RwFrame* frame);
RwBool RwFrameDestroyHierarchy(RwFrame* frame);  // the frame and all below it
RwMatrix* RwFrameGetMatrix(RwFrame* frame);      // the modelling matrix
// The world matrix, recomputed first when any frame of the hierarchy is dirty.
RwMatrix* RwFrameGetLTM(RwFrame* frame);
// Marks the frame's subtree dirty after its modelling matrix changed.
RwFrame* RwFrameUpdateObjects(RwFrame* frame);
// Recomputes the world matrices of every dirty hierarchy and notifies their objects.
void _rwFrameSyncDirty();
// Appends child to parent's children, taking it from any previous parent; its modelling
// matrix is kept, so its world matrix follows the new parent.
RwFrame* RwFrameAddChild(RwFrame* parent, RwFrame* child);
RwFrame* RwFrameRemoveChild(RwFrame* child);  // child becomes a root
RwFrame* RwFrameGetParent(const RwFrame* frame);
RwFrame* RwFrameGetRoot(const RwFrame* frame);
RwFrame* RwFrameForAllChildren(RwFrame* frame, RwFrameCallBack cb, void* data);
RwFrame* RwFrameForAllObjects(RwFrame* frame, RwObjectCallBack cb, void* data);
s32 RwFrameCount(RwFrame* frame);  // the frame and all below it
RwFrame* RwFrameTransform(RwFrame* frame, const RwMatrix* m, RwOpCombineType op);
RwFrame* RwFrameTranslate(RwFrame* frame, const RwV3d* v, RwOpCombineType op);
RwFrame* RwFrameRotate(RwFrame* frame, const RwV3d* axis, f32 angle, RwOpCombineType op);
RwFrame* RwFrameScale(RwFrame* frame, const RwV3d* v, RwOpCombineType op);
RwFrame* RwFrameOrthoNormalize(RwFrame* frame);
// A copy of the hierarchy below and including root (matrices and plug-in data copied).
RwFrame* RwFrameCloneHierarchy(RwFrame* root);

// A clump's frames in depth-first order (parents before children), as streamed. Streams hold at
// most rwFRAMELISTMAXFRAMES frames (hierarchy walks recurse once per level).
constexpr s32 rwFRAMELISTMAXFRAMES = 4096;
struct rwFrameList {
  RwFrame** frames;
  s32 numFrames;
};
rwFrameList* _rwFrameListInitialize(rwFrameList* list, RwFrame* root);  // null when no memory
void _rwFrameListDeinitialize(rwFrameList* list);
s32 _rwFrameListFindFrame(const rwFrameList* list, const RwFrame* frame);  // or -1
// Reads a frame list chunk (after its header was found). Failure destroys what was made.
rwFrameList* _rwFrameListStreamRead(RwStream* stream, rwFrameList* list);
const rwFrameList* _rwFrameListStreamWrite(const rwFrameList* list, RwStream* stream);
s32 _rwFrameListStreamGetSize(const rwFrameList* list);  // whole chunk

// ---- Rasters --------------------------------------------------------------------------------
enum : s32 {
  rwRASTERTYPENORMAL = 0x00,
  rwRASTERTYPEZBUFFER = 0x01,
  rwRASTERTYPECAMERA = 0x02,
  rwRASTERTYPETEXTURE = 0x04,
  rwRASTERTYPECAMERATEXTURE = 0x05,
  rwRASTERTYPEMASK = 0x07,
  rwRASTERDONTALLOCATE = 0x80,  // the raster gets no pixel memory of its own
  // Format bits (the raster's format byte is flags >> 8).
  rwRASTERFORMAT1555 = 0x0100,
  rwRASTERFORMAT565 = 0x0200,
  rwRASTERFORMAT4444 = 0x0300,
  rwRASTERFORMATLUM8 = 0x0400,
  rwRASTERFORMAT8888 = 0x0500,
  rwRASTERFORMAT888 = 0x0600,
  rwRASTERFORMATPIXELMASK = 0x0F00,
  rwRASTERFORMATAUTOMIPMAP = 0x1000,
  rwRASTERFORMATPAL8 = 0x2000,
  rwRASTERFORMATPAL4 = 0x4000,
  rwRASTERFORMATMIPMAP = 0x8000,
};
enum : s32 { rwRASTERLOCKWRITE = 1, rwRASTERLOCKREAD = 2 };

// The console-side description that a native texture carries with its raster.
struct RwRasterNative {
  u8 levels;         // mip levels (the stream's first native byte; 0 or 1: one level)
  u8 paletteFormat;  // palette entry format
  u8 spare;          // the stream's unread byte, kept so that a written raster matches
  u8 pad;
  u32 flag;  // the stream's further native flag
};
struct RwRaster {
  u8* cpPixels;  // pixel memory (the console's texture format for texture rasters)
  u8* palette;   // palette entries (16-bit, console byte order), or null
  s32 width, height, depth;
  s32 stride;
  u32 pixelBytes;     // size of the pixel memory
  u8 cType;           // rwRASTERTYPE*
  u8 cFlags;          // rwRASTERDONTALLOCATE when the pixels are not the raster's own
  u8 privateFlags;    // locked
  u8 cFormat;         // format byte (flags >> 8)
  s32 originalWidth;  // size of the image the raster holds (may be below width and height)
  s32 originalHeight;
  RwRasterNative native;
  RwBool ownsPixels;
  RwBool ownsPalette;
};
RwRaster* RwRasterCreate(s32 width, s32 height, s32 depth, s32 flags);
RwBool RwRasterDestroy(RwRaster* raster);                    // frees only pixel memory it owns
u8* RwRasterLock(RwRaster* raster, u8 level, s32 lockMode);  // null when it has no pixels
RwRaster* RwRasterUnlock(RwRaster* raster);
s32 RwRasterGetWidth(const RwRaster* raster);
s32 RwRasterGetHeight(const RwRaster* raster);
s32 RwRasterGetDepth(const RwRaster* raster);
s32 RwRasterGetFormat(const RwRaster* raster);  // format bits (flags & 0xFF00)
s32 RwRasterGetType(const RwRaster* raster);
s32 RwRasterGetNumLevels(const RwRaster* raster);

// An image: a picture in memory, rows of `stride` bytes, 32-bit pixels as red, green, blue,
// alpha bytes. The pixels are the caller's (RwImageSetPixels); destroying the image leaves them.
struct RwImage {
  s32 width, height, depth;
  s32 stride;
  u8* cpPixels;
};
// No pixels yet; the stride starts as width * depth / 8 bytes.
RwImage* RwImageCreate(s32 width, s32 height, s32 depth);
RwBool RwImageDestroy(RwImage* image);
RwImage* RwImageSetStride(RwImage* image, s32 stride);
RwImage* RwImageSetPixels(RwImage* image, u8* pixels);
// Copies a 32-bit image into a 32-bit texture raster of the same size in the console's RGBA8
// layout (format 888 makes every texel opaque); null, with the error set, for any other pair.
RwRaster* RwRasterSetFromImage(RwRaster* raster, RwImage* image);

// ---- Textures and dictionaries ------------------------------------------------------------
enum RwTextureFilterMode : s32 {
  rwFILTERNAFILTERMODE = 0,
  rwFILTERNEAREST = 1,
  rwFILTERLINEAR = 2,
  rwFILTERMIPNEAREST = 3,
  rwFILTERMIPLINEAR = 4,
  rwFILTERLINEARMIPNEAREST = 5,
  rwFILTERLINEARMIPLINEAR = 6,
};
enum RwTextureAddressMode : s32 {
  rwTEXTUREADDRESSNATEXTUREADDRESS = 0,
  rwTEXTUREADDRESSWRAP = 1,
  rwTEXTUREADDRESSMIRROR = 2,
  rwTEXTUREADDRESSCLAMP = 3,
  rwTEXTUREADDRESSBORDER = 4,
};
constexpr s32 rwTEXTUREBASENAMELENGTH = 32;
struct RwTexDictionary;
struct RwTexture {
  RwRaster* raster;
  RwTexDictionary* dict;
  RwLLLink lInDictionary;
  char name[rwTEXTUREBASENAMELENGTH];
  char mask[rwTEXTUREBASENAMELENGTH];
  u32 filterAddressing;  // low byte filter mode, bits 8-11 u addressing, bits 12-15 v
  s32 refCount;
  u8 lod[3];  // the console's three level-of-detail arguments
  f32 lodBias;
};
struct RwTexDictionary {
  RwObject object;
  RwLinkList texturesInDict;
  RwLLLink lInInstance;
};
typedef RwTexture* (*RwTextureCallBack)(RwTexture* texture, void* data);
typedef RwTexDictionary* (*RwTexDictionaryCallBack)(RwTexDictionary* dict, void* data);

// A texture over raster (taken over: destroyed with the texture), reference count 1.
RwTexture* RwTextureCreate(RwRaster* raster);
// Drops one reference; the last one destroys the texture and its raster.
RwBool RwTextureDestroy(RwTexture* texture);
RwTexture* RwTextureAddRef(RwTexture* texture);
RwTexture* RwTextureSetName(RwTexture* texture, const char* name);  // truncated to 31
RwTexture* RwTextureSetMaskName(RwTexture* texture, const char* mask);
RwTexture* RwTextureSetFilterMode(RwTexture* texture, RwTextureFilterMode mode);
RwTextureFilterMode RwTextureGetFilterMode(const RwTexture* texture);
RwTexture* RwTextureSetAddressing(RwTexture* texture, RwTextureAddressMode mode);  // u and v
RwTexture* RwTextureSetAddressingU(RwTexture* texture, RwTextureAddressMode mode);
RwTexture* RwTextureSetAddressingV(RwTexture* texture, RwTextureAddressMode mode);
RwTextureAddressMode RwTextureGetAddressingU(const RwTexture* texture);
RwTextureAddressMode RwTextureGetAddressingV(const RwTexture* texture);
RwRaster* RwTextureGetRaster(const RwTexture* texture);
// The console's level-of-detail settings of a texture.
RwTexture* RwConsoleTextureSetLOD(RwTexture* texture, u8 first, u8 second, u8 third, f32 bias);
// The named texture of the current dictionary with one more reference, or null.
RwTexture* RwTextureRead(const char* name, const char* maskName);

RwTexDictionary* RwTexDictionaryCreate();
// Destroys the dictionary and every texture still in it.
RwBool RwTexDictionaryDestroy(RwTexDictionary* dict);
RwTexture* RwTexDictionaryAddTexture(RwTexDictionary* dict, RwTexture* texture);
RwTexture* RwTexDictionaryRemoveTexture(RwTexture* texture);
RwTexture* RwTexDictionaryFindNamedTexture(RwTexDictionary* dict, const char* name);
const RwTexDictionary* RwTexDictionaryForAllTextures(const RwTexDictionary* dict,
                                                     RwTextureCallBack cb, void* data);
RwTexDictionary* RwTexDictionaryGetCurrent();
RwTexDictionary* RwTexDictionarySetCurrent(RwTexDictionary* dict);

// Texture chunk (a material's texture reference): filtering word, name, mask name, extension.
// The read finds the texture by name in the current dictionary (null when absent).
RwTexture* RwTextureStreamRead(RwStream* stream);
const RwTexture* RwTextureStreamWrite(const RwTexture* texture, RwStream* stream);
s32 RwTextureStreamGetSize(const RwTexture* texture);  // whole chunk
// Native texture struct chunk (the console layout; docs/renderkit.md), copied into a new
// texture whose raster owns its pixels and palette. Null (error set) when refused.
RwTexture* RwTextureNativeStreamRead(RwStream* stream);
const RwTexture* RwTextureNativeStreamWrite(const RwTexture* texture, RwStream* stream);
// Texture dictionary chunk: count, then native texture chunks, then the extension.
RwTexDictionary* RwTexDictionaryStreamRead(RwStream* stream);
const RwTexDictionary* RwTexDictionaryStreamWrite(const RwTexDictionary* dict, RwStream* stream);
// Console platform id carried by native chunks.
constexpr s32 rwCONSOLEPLATFORM = 6;
