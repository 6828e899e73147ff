#pragma once
// The affine matrix class, point functions and the exported 16.16 fixed-point helpers.
#include "drawkit/types.h"

// A point (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty). Products compose left to right.
// flags: TFM_IDENTITY (only together with TFM_NOTRANSLATE), TFM_NOTRANSLATE, TFM_VALID.
class DRAWKIT_EXPORT CTFMMATRIX {
public:
    DKULONG flags;
    float a;
    float b;
    float c;
    float d;
    double tx;
    double ty;

    void Concat(const CTFMMATRIX* first, const CTFMMATRIX* second);
    void ConvertFromFixed(const tagWTFMFIXEDMATRIX* in);
    void ConvertToFixed(tagWTFMFIXEDMATRIX* out);
    int Decompose(float* scale_x, float* scale_y, float* shear, float* angle,
                  tagWTFMDPOINT* translation, float* p, float* q, float* r);
    int Invert(const CTFMMATRIX* m);
    void TransformPoints(const tagWTFMPOINT* src, DKULONG count, tagWTFMPOINT* dst, int translate);
    void TransformPointsFP(const tagWTFMPOINT* src, DKULONG count, tagWTFMFPOINT* dst,
                           int translate);
    void TransformPointsDP(const tagWTFMPOINT* src, DKULONG count, tagWTFMDPOINT* dst,
                           int translate);
    // Note the order: sine first.
    void RotatePre(float sine, float cosine);
    void RotatePost(float sine, float cosine);
    void ScalePre(float sx, float sy);
    void ScalePost(float sx, float sy);
    void TranslatePre(double x, double y);
    void TranslatePost(double x, double y);
};
// Natural layout: the translation doubles stay aligned, so references to them are safe.
static_assert(sizeof(CTFMMATRIX) == 40);

DRAWKIT_EXPORT void tfmPointsExtent(const tagWTFMPOINT* points, DKULONG count, tagWTFMPOINT* min,
                                    tagWTFMPOINT* max);
DRAWKIT_EXPORT void tfmPointsRotate(float degrees, tagWTFMPOINT* points, DKULONG count);
DRAWKIT_EXPORT void tfmPointsRotate(float degrees, tagWTFMFPOINT* points, DKULONG count);
DRAWKIT_EXPORT float dkPointsToAngle(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG rx,
                                     DKULONG ry);

// a / b as 16.16, rounded; b = 0 gives TFMERR_DIVZERO, out of range TFMERR_OVERFLOW, out saturated.
DRAWKIT_EXPORT int FixedDivide(DKLONG a, DKLONG b, DKLONG* out);
// a times the signed 16-bit integer in the low half of b; TFMERR_OVERFLOW past 31 bits.
DRAWKIT_EXPORT int FixedMulByInt(DKLONG a, DKULONG b, DKLONG* out);
