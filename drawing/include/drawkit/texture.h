#pragma once
// The process-wide texture store: one CTextureList of CTexture entries, newest first.
#include "drawkit/base.h"

class DRAWKIT_EXPORT CTexture {
public:
    CTexture();
    ~CTexture();

    void SetUseFlag(int flag);
    int QueryUseFlag();
    int IsTexture();
    int IsPicture();
    int MakeGray(unsigned short* new_id);
    int MakeBlackAndWhite(unsigned int threshold, unsigned short* new_id);
    int Invert(unsigned short* new_id);
    int Contrast(unsigned short* new_id, int amount);
    int Brightness(unsigned short* new_id, int amount);
    int CacheDeviceData(CDKBASE* object);
    short QueryTranIdx();

    CTexture* next;          // older entry
    CTexture* previous;      // newer entry
    unsigned char* palette;  // 4 bytes per entry, owned
    unsigned char* data;     // pixel data, LZW1-compressed when the compressor succeeded
    tagWDKBITMAP* device_texture;
    CDKBASE* device_object;
    char* name;
    DKULONG dominant_colour;  // 0x00BBGGRR
    DKULONG width;
    DKULONG height;
    DKULONG data_size;
    DKLONG file_id;  // -1 when none
    std::uint16_t crc;
    std::uint16_t id;
    std::uint16_t palette_count;
    std::int16_t transparent_index;
    std::uint8_t format;
    std::uint8_t compression;
    std::uint8_t texture_flag;  // 1 texture, 0 picture
    std::uint8_t use_flag;
};

class DRAWKIT_EXPORT CTextureList {
public:
    CTextureList();
    virtual ~CTextureList();
    // The next free id: the newest entry's id + 1, or 1 when the store is empty.
    virtual unsigned short nextFreeId();

    int MakeGray(unsigned short id, unsigned short* new_id);
    int MakeBlackAndWhite(unsigned short id, unsigned int threshold, unsigned short* new_id);
    int Invert(unsigned short id, unsigned short* new_id);
    int Contrast(unsigned short id, unsigned short* new_id, int amount);
    int Brightness(unsigned short id, unsigned short* new_id, int amount);
    void SetUseFlag(unsigned short id);
    int QueryUseFlag(unsigned short id);
    int AreTextures();
    int IsTexture(unsigned short id);
    int IsPicture(unsigned short id);
    CTexture* QueryTexture(unsigned short id);
    int QueryDominantColor(unsigned short id, DKULONG* colour);
    unsigned short GetTextureIDFromFileID(DKLONG file_id);
    unsigned short GetTextureIDFromFilename(char* name);
    void ResetUseFlags();
    void DeleteUnusedTextures();
    void DeleteTextureAndData(unsigned short id);
    int CacheDeviceData(CDKBASE* object, unsigned short id);
    void* CachePageData(CDKBASE* object, CTexture* texture, unsigned char kind, tagWDKRECT* rect);
    int AddTexture(DKULONG, DKULONG, unsigned char, unsigned char, unsigned char*, DKULONG,
                   unsigned char*, unsigned short, DKULONG*, char*, int, DKLONG, unsigned short*);
    int GetCRC(unsigned short id, unsigned short* crc);

    CTexture* head;              // newest entry
    tagWDKBITMAP* page_texture;  // page cache: device bitmap, its object, entry id, kind, rect
    CDKBASE* page_object;
    std::uint16_t page_id;
    std::uint8_t page_kind;
    tagWDKRECT page_rect;
};
