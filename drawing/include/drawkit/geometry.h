/*
 * Turns arcs, B-splines, polylines and rounded rectangles into point arrays, measures extents and
 * lines, and cuts lines against a clip tessellation. The conversions hand back a buffer through
 * tagWTFMPOINT** and its length through the DKULONG* after it, while the extent functions fill one
 * rectangle instead. A tessellation starts at dkClipRectCreate, is passed to dkClipLine and ends
 * at dkClipDelete.
 */
#pragma once
// Geometry functions on point arrays, clip tessellations and regions. Point buffers they return
// belong to the caller, who frees them with dkWinMemFree; regions are freed with dkRgnDelete.
#include "drawkit/matrix.h"
#include "drawkit/records.h"

DRAWKIT_EXPORT int dkArcToCurve(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, float, float,
                                float, unsigned short, int, const CTFMMATRIX*, tagWTFMPOINT**,
                                DKULONG*);
// Four DKLONG coordinates stand where dkArcToCurve takes its first two floats; the rest of the
// list is the same.
DRAWKIT_EXPORT int dkArcByPointsToCurve(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, DKLONG,
                                        DKLONG, DKLONG, DKLONG, float, unsigned short, int,
                                        const CTFMMATRIX*, tagWTFMPOINT**, DKULONG*);
DRAWKIT_EXPORT int dkArcByPointsExtent(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, DKLONG,
                                       DKLONG, DKLONG, DKLONG, float, unsigned short, DKLONG,
                                       tagWDKRECT*);
DRAWKIT_EXPORT int dkArcExtent(unsigned short, DKLONG, DKLONG, DKULONG, DKULONG, float, float,
                               float, unsigned short, DKLONG, tagWDKRECT*);
// The flags go in by address here, unlike in dkBSplineExtent, so the call can change them; pass a
// copy if the original value is still needed.
DRAWKIT_EXPORT int dkBSplineToCurve(unsigned short*, const tagWTFMPOINT*, DKULONG, tagWTFMPOINT**,
                                    DKULONG*);
DRAWKIT_EXPORT int dkBSplineExtent(unsigned short, const tagWTFMPOINT*, DKULONG, DKLONG,
                                   tagWDKRECT*);
DRAWKIT_EXPORT int dkCurveToPolyline(unsigned short, const tagWTFMPOINT*, DKULONG, DKLONG,
                                     tagWTFMPOINT**, DKULONG*);
DRAWKIT_EXPORT int dkCurveExtent(unsigned short, const tagWTFMPOINT*, DKULONG, DKLONG, tagWDKRECT*);
DRAWKIT_EXPORT int dkPolylineToCurve(const tagWTFMPOINT*, DKULONG, tagWTFMPOINT**, DKULONG*);
// Works in place on the caller's array and count, with no new buffer and no status to test.
DRAWKIT_EXPORT void dkPolylineCompress(tagWTFMPOINT*, DKULONG*);
DRAWKIT_EXPORT int dkRectRndToCurve(DKLONG, DKLONG, DKLONG, DKLONG, DKULONG, DKULONG, int,
                                    tagWTFMPOINT**, DKULONG*);
DRAWKIT_EXPORT int dkLineIntersect(tagWTFMPOINT, tagWTFMPOINT, tagWTFMPOINT, tagWTFMPOINT,
                                   tagWTFMPOINT*);
DRAWKIT_EXPORT DKULONG dkLineLength(DKLONG, DKLONG, DKLONG, DKLONG);
DRAWKIT_EXPORT int dkLineSlope(DKLONG, DKLONG, DKLONG, DKLONG, float*);
DRAWKIT_EXPORT int dkClipRectCreate(DKLONG, DKLONG, DKLONG, DKLONG, tagWDKCLIPTESL**);
DRAWKIT_EXPORT void dkClipDelete(tagWDKCLIPTESL*);
// The four trailing pointers receive the clipped end points, so the input coordinates, passed by
// value, stay unchanged.
DRAWKIT_EXPORT int dkClipLine(tagWDKCLIPTESL*, DKLONG, DKLONG, DKLONG, DKLONG, DKLONG*, DKLONG*,
                              DKLONG*, DKLONG*);
DRAWKIT_EXPORT int dkRgnCopy(const tagWDKREGION*, tagWDKREGION**);
DRAWKIT_EXPORT void dkRgnDelete(tagWDKREGION*);
