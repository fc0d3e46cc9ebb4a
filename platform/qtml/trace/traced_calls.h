// The QuickTime calls the module may import (quicktime/QuickTime7Exports.txt),
// one entry each, for the trace switch:
//   QTML_TRACED_CALL(result, name, (parameters), (arguments))
// The parameters are the call's declaration in quicktime/; the arguments
// name them in order. The build checks that the names here and the list in
// quicktime/QuickTime7Exports.txt are the same. No include guard: every
// includer defines QTML_TRACED_CALL for its own use.

QTML_TRACED_CALL(OSErr, AddImageDescriptionExtension,
                 (ImageDescriptionHandle desc, Handle extension, int32_t idType),
                 (desc, extension, idType))
QTML_TRACED_CALL(OSErr, AddMediaSample,
                 (Media theMedia, Handle dataIn, int32_t inOffset, uint32_t size, TimeValue durationPerSample, SampleDescriptionHandle descH, int32_t numberOfSamples, int16_t sampleFlags, TimeValue *sampleTime),
                 (theMedia, dataIn, inOffset, size, durationPerSample, descH, numberOfSamples, sampleFlags, sampleTime))
QTML_TRACED_CALL(OSErr, AddMediaSample2,
                 (Media theMedia, const UInt8 *dataIn, ByteCount size, TimeValue64 decodeDurationPerSample, TimeValue64 displayOffset, SampleDescriptionHandle sampleDescriptionH, ItemCount numberOfSamples, MediaSampleFlags sampleFlags, TimeValue64 *sampleDecodeTimeOut),
                 (theMedia, dataIn, size, decodeDurationPerSample, displayOffset, sampleDescriptionH, numberOfSamples, sampleFlags, sampleDecodeTimeOut))
QTML_TRACED_CALL(OSErr, AddMovieResource,
                 (Movie theMovie, int16_t resRefNum, int16_t *resId, ConstStr255Param resName),
                 (theMovie, resRefNum, resId, resName))
QTML_TRACED_CALL(OSErr, AddSoundDescriptionExtension,
                 (SoundDescriptionHandle desc, Handle extension, OSType idType),
                 (desc, extension, idType))
QTML_TRACED_CALL(OSErr, AddUserDataText,
                 (UserData theUserData, Handle data, OSType udType, int32_t index, int16_t itlRegionTag),
                 (theUserData, data, udType, index, itlRegionTag))
QTML_TRACED_CALL(OSErr, BeginMediaEdits, (Media theMedia), (theMedia))
QTML_TRACED_CALL(void, BlockMoveData,
                 (const void *srcPtr, void *destPtr, Size byteCount),
                 (srcPtr, destPtr, byteCount))
QTML_TRACED_CALL(StringPtr, c2pstr, (char *aStr), (aStr))
QTML_TRACED_CALL(OSErr, CloseComponent,
                 (ComponentInstance aComponentInstance),
                 (aComponentInstance))
QTML_TRACED_CALL(OSErr, CloseMovieFile, (int16_t resRefNum), (resRefNum))
QTML_TRACED_CALL(int16_t, CountUserDataType,
                 (UserData theUserData, OSType udType),
                 (theUserData, udType))
QTML_TRACED_CALL(OSErr, CreateMovieFile,
                 (const FSSpec *fileSpec, OSType creator, ScriptCode scriptTag, int32_t createMovieFileFlags, int16_t *resRefNum, Movie *newmovie),
                 (fileSpec, creator, scriptTag, createMovieFileFlags, resRefNum, newmovie))
QTML_TRACED_CALL(OSErr, DeleteMovieFile, (const FSSpec *fileSpec), (fileSpec))
QTML_TRACED_CALL(void, DisposeGWorld, (GWorldPtr offscreenGWorld), (offscreenGWorld))
QTML_TRACED_CALL(void, DisposeHandle, (Handle h), (h))
QTML_TRACED_CALL(void, DisposeMovie, (Movie theMovie), (theMovie))
QTML_TRACED_CALL(void, DisposePtr, (Ptr p), (p))
QTML_TRACED_CALL(void, DisposeRgn, (RgnHandle rgn), (rgn))
QTML_TRACED_CALL(OSErr, EndMediaEdits, (Media theMedia), (theMedia))
QTML_TRACED_CALL(OSErr, EnterMovies, (void), ())
QTML_TRACED_CALL(void, EraseRect, (const Rect *r), (r))
QTML_TRACED_CALL(void, ExitMovies, (void), ())
QTML_TRACED_CALL(OSErr, FindCodec,
                 (CodecType cType, CodecComponent specCodec, CompressorComponent *compressor, DecompressorComponent *decompressor),
                 (cType, specCodec, compressor, decompressor))
QTML_TRACED_CALL(Fixed, FixRatio, (int16_t numer, int16_t denom), (numer, denom))
QTML_TRACED_CALL(Movie, FlattenMovieData,
                 (Movie theMovie, int32_t movieFlattenFlags, const FSSpec *theFile, OSType creator, ScriptCode scriptTag, int32_t createMovieFileFlags),
                 (theMovie, movieFlattenFlags, theFile, creator, scriptTag, createMovieFileFlags))
QTML_TRACED_CALL(OSErr, FSMakeFSSpec,
                 (int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec *fsSpec),
                 (vRefNum, dirID, fileName, fsSpec))
QTML_TRACED_CALL(OSErr, Gestalt, (OSType selector, SInt32 *response), (selector, response))
QTML_TRACED_CALL(OSErr, GetCompressionInfo,
                 (int16_t compressionID, OSType format, int16_t numChannels, int16_t sampleSize, CompressionInfoPtr cp),
                 (compressionID, format, numChannels, sampleSize, cp))
QTML_TRACED_CALL(void, GetGWorld, (CGrafPtr *port, GDHandle *gdh), (port, gdh))
QTML_TRACED_CALL(GDHandle, GetGWorldDevice, (GWorldPtr offscreenGWorld), (offscreenGWorld))
QTML_TRACED_CALL(PixMapHandle, GetGWorldPixMap, (GWorldPtr offscreenGWorld), (offscreenGWorld))
QTML_TRACED_CALL(Size, GetHandleSize, (Handle h), (h))
QTML_TRACED_CALL(OSErr, GetImageDescriptionExtension,
                 (ImageDescriptionHandle desc, Handle *extension, int32_t idType, int32_t index),
                 (desc, extension, idType, index))
QTML_TRACED_CALL(OSErr, GetMaxLoadedTimeInMovie,
                 (Movie theMovie, TimeValue *time),
                 (theMovie, time))
QTML_TRACED_CALL(TimeValue64, GetMediaDecodeDuration, (Media theMedia), (theMedia))
QTML_TRACED_CALL(TimeValue, GetMediaDuration, (Media theMedia), (theMedia))
QTML_TRACED_CALL(MediaHandler, GetMediaHandler, (Media theMedia), (theMedia))
QTML_TRACED_CALL(void, GetMediaHandlerDescription,
                 (Media theMedia, OSType *mediaType, Str255 creatorName, OSType *creatorManufacturer),
                 (theMedia, mediaType, creatorName, creatorManufacturer))
QTML_TRACED_CALL(OSErr, GetMediaSample,
                 (Media theMedia, Handle dataOut, int32_t maxSizeToGrow, int32_t *size, TimeValue time, TimeValue *sampleTime, TimeValue *durationPerSample, SampleDescriptionHandle descH, int32_t *sampleDescriptionIndex, int32_t maxNumberOfSamples, int32_t *numberOfSamples, int16_t *sampleFlags),
                 (theMedia, dataOut, maxSizeToGrow, size, time, sampleTime, durationPerSample, descH, sampleDescriptionIndex, maxNumberOfSamples, numberOfSamples, sampleFlags))
QTML_TRACED_CALL(OSErr, GetMediaSample2,
                 (Media theMedia, UInt8 *dataOut, ByteCount maxDataSize, ByteCount *size, TimeValue64 decodeTime, TimeValue64 *sampleDecodeTime, TimeValue64 *decodeDurationPerSample, TimeValue64 *displayOffset, SampleDescriptionHandle sampleDescriptionH, ItemCount *sampleDescriptionIndex, ItemCount maxNumberOfSamples, ItemCount *numberOfSamples, MediaSampleFlags *sampleFlags),
                 (theMedia, dataOut, maxDataSize, size, decodeTime, sampleDecodeTime, decodeDurationPerSample, displayOffset, sampleDescriptionH, sampleDescriptionIndex, maxNumberOfSamples, numberOfSamples, sampleFlags))
QTML_TRACED_CALL(int32_t, GetMediaSampleCount, (Media theMedia), (theMedia))
QTML_TRACED_CALL(void, GetMediaSampleDescription,
                 (Media theMedia, int32_t index, SampleDescriptionHandle descH),
                 (theMedia, index, descH))
QTML_TRACED_CALL(int32_t, GetMediaSampleDescriptionCount, (Media theMedia), (theMedia))
QTML_TRACED_CALL(TimeScale, GetMediaTimeScale, (Media theMedia), (theMedia))
QTML_TRACED_CALL(void, GetMovieBox, (Movie theMovie, Rect *boxRect), (theMovie, boxRect))
QTML_TRACED_CALL(RgnHandle, GetMovieDisplayBoundsRgn, (Movie theMovie), (theMovie))
QTML_TRACED_CALL(TimeValue, GetMovieDuration, (Movie theMovie), (theMovie))
QTML_TRACED_CALL(void, GetMovieGWorld,
                 (Movie theMovie, CGrafPtr *port, GDHandle *gdh),
                 (theMovie, port, gdh))
QTML_TRACED_CALL(Track, GetMovieIndTrack, (Movie theMovie, int32_t index), (theMovie, index))
QTML_TRACED_CALL(Track, GetMovieIndTrackType,
                 (Movie theMovie, int32_t index, OSType trackType, int32_t flags),
                 (theMovie, index, trackType, flags))
QTML_TRACED_CALL(int32_t, GetMovieLoadState, (Movie theMovie), (theMovie))
QTML_TRACED_CALL(void, GetMovieNextInterestingTime,
                 (Movie theMovie, int16_t interestingTimeFlags, int16_t numMediaTypes, const OSType *whichMediaTypes, TimeValue time, Fixed rate, TimeValue *interestingTime, TimeValue *interestingDuration),
                 (theMovie, interestingTimeFlags, numMediaTypes, whichMediaTypes, time, rate, interestingTime, interestingDuration))
QTML_TRACED_CALL(OSErr, GetMoviesError, (void), ())
QTML_TRACED_CALL(TimeValue, GetMovieTime,
                 (Movie theMovie, TimeRecord *currentTime),
                 (theMovie, currentTime))
QTML_TRACED_CALL(TimeScale, GetMovieTimeScale, (Movie theMovie), (theMovie))
QTML_TRACED_CALL(int32_t, GetMovieTrackCount, (Movie theMovie), (theMovie))
QTML_TRACED_CALL(UserData, GetMovieUserData, (Movie theMovie), (theMovie))
QTML_TRACED_CALL(Ptr, GetPixBaseAddr, (PixMapHandle pm), (pm))
QTML_TRACED_CALL(int32_t, GetPixRowBytes, (PixMapHandle pm), (pm))
QTML_TRACED_CALL(void, GetPort, (GrafPtr *port), (port))
QTML_TRACED_CALL(Size, GetPtrSize, (Ptr p), (p))
QTML_TRACED_CALL(OSErr, GetSoundDescriptionExtension,
                 (SoundDescriptionHandle desc, Handle *extension, OSType idType),
                 (desc, extension, idType))
QTML_TRACED_CALL(TimeValue, GetTrackDuration, (Track theTrack), (theTrack))
QTML_TRACED_CALL(Boolean, GetTrackEnabled, (Track theTrack), (theTrack))
QTML_TRACED_CALL(int32_t, GetTrackID, (Track theTrack), (theTrack))
QTML_TRACED_CALL(void, GetTrackMatrix, (Track theTrack, MatrixRecord *matrix), (theTrack, matrix))
QTML_TRACED_CALL(Media, GetTrackMedia, (Track theTrack), (theTrack))
QTML_TRACED_CALL(void, GetTrackNextInterestingTime,
                 (Track theTrack, int16_t interestingTimeFlags, TimeValue time, Fixed rate, TimeValue *interestingTime, TimeValue *interestingDuration),
                 (theTrack, interestingTimeFlags, time, rate, interestingTime, interestingDuration))
QTML_TRACED_CALL(TimeValue, GetTrackOffset, (Track theTrack), (theTrack))
QTML_TRACED_CALL(Track, GetTrackReference,
                 (Track theTrack, OSType refType, int32_t index),
                 (theTrack, refType, index))
QTML_TRACED_CALL(ComponentResult, GetTrackStatus, (Track theTrack), (theTrack))
QTML_TRACED_CALL(OSErr, GetUserDataText,
                 (UserData theUserData, Handle data, OSType udType, int32_t index, int16_t itlRegionTag),
                 (theUserData, data, udType, index, itlRegionTag))
QTML_TRACED_CALL(void, HLock, (Handle h), (h))
QTML_TRACED_CALL(void, HUnlock, (Handle h), (h))
QTML_TRACED_CALL(OSErr, InitializeQTML, (int32_t flag), (flag))
QTML_TRACED_CALL(OSErr, InsertMediaIntoTrack,
                 (Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration, Fixed mediaRate),
                 (theTrack, trackStart, mediaTime, mediaDuration, mediaRate))
QTML_TRACED_CALL(Boolean, LockPixels, (PixMapHandle pm), (pm))
QTML_TRACED_CALL(void, MediaDisplayTimeToSampleNum,
                 (Media theMedia, TimeValue64 displayTime, SInt64 *sampleNum, TimeValue64 *sampleDisplayTime, TimeValue64 *sampleDisplayDuration),
                 (theMedia, displayTime, sampleNum, sampleDisplayTime, sampleDisplayDuration))
QTML_TRACED_CALL(OSErr, MemError, (void), ())
QTML_TRACED_CALL(void, MoveHHi, (Handle h), (h))
QTML_TRACED_CALL(ComponentResult, MovieImportDataRef,
                 (MovieImportComponent ci, Handle dataRef, OSType dataRefType, Movie theMovie, Track targetTrack, Track *usedTrack, TimeValue atTime, TimeValue *addedDuration, int32_t inFlags, int32_t *outFlags),
                 (ci, dataRef, dataRefType, theMovie, targetTrack, usedTrack, atTime, addedDuration, inFlags, outFlags))
QTML_TRACED_CALL(ComponentResult, MovieImportSetSettingsFromAtomContainer,
                 (MovieImportComponent ci, QTAtomContainer settings),
                 (ci, settings))
QTML_TRACED_CALL(void, MoviesTask,
                 (Movie theMovie, int32_t maxMilliSecToUse),
                 (theMovie, maxMilliSecToUse))
QTML_TRACED_CALL(OSErr, NativePathNameToFSSpec,
                 (const char *inName, FSSpec *outFile, int32_t flags),
                 (inName, outFile, flags))
QTML_TRACED_CALL(Handle, NewHandle, (Size byteCount), (byteCount))
QTML_TRACED_CALL(Handle, NewHandleClear, (Size byteCount), (byteCount))
QTML_TRACED_CALL(Movie, NewMovie, (int32_t flags), (flags))
QTML_TRACED_CALL(OSErr, NewMovieFromFile,
                 (Movie *theMovie, int16_t resRefNum, int16_t *resId, StringPtr resName, int16_t newMovieFlags, Boolean *dataRefWasChanged),
                 (theMovie, resRefNum, resId, resName, newMovieFlags, dataRefWasChanged))
QTML_TRACED_CALL(Track, NewMovieTrack,
                 (Movie theMovie, Fixed width, Fixed height, int16_t trackVolume),
                 (theMovie, width, height, trackVolume))
QTML_TRACED_CALL(Ptr, NewPtr, (Size byteCount), (byteCount))
QTML_TRACED_CALL(Ptr, NewPtrClear, (Size byteCount), (byteCount))
QTML_TRACED_CALL(Media, NewTrackMedia,
                 (Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType),
                 (theTrack, mediaType, timeScale, dataRef, dataRefType))
QTML_TRACED_CALL(ComponentInstance, OpenDefaultComponent,
                 (OSType componentType, OSType componentSubType),
                 (componentType, componentSubType))
QTML_TRACED_CALL(OSErr, OpenMovieFile,
                 (const FSSpec *fileSpec, int16_t *resRefNum, SInt8 permission),
                 (fileSpec, resRefNum, permission))
QTML_TRACED_CALL(char *, p2cstr, (StringPtr aStr), (aStr))
QTML_TRACED_CALL(OSErr, PtrToXHand,
                 (const void *srcPtr, Handle dstHndl, Size size),
                 (srcPtr, dstHndl, size))
QTML_TRACED_CALL(OSStatus, QTCopyMovieMetaData,
                 (Movie inMovie, QTMetaDataRef *outMetaData),
                 (inMovie, outMetaData))
QTML_TRACED_CALL(OSErr, QTInsertChild,
                 (QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id, int16_t index, int32_t dataSize, void *data, QTAtom *newAtom),
                 (container, parentAtom, atomType, id, index, dataSize, data, newAtom))
QTML_TRACED_CALL(OSStatus, QTMetaDataAddItem,
                 (QTMetaDataRef inMetaData, QTMetaDataStorageFormat inMetaDataFormat, QTMetaDataKeyFormat inKeyFormat, const UInt8 *inKeyPtr, ByteCount inKeySize, const UInt8 *inValuePtr, ByteCount inValueSize, UInt32 inDataType, QTMetaDataItem *outItem),
                 (inMetaData, inMetaDataFormat, inKeyFormat, inKeyPtr, inKeySize, inValuePtr, inValueSize, inDataType, outItem))
QTML_TRACED_CALL(OSStatus, QTMetaDataGetItemProperty,
                 (QTMetaDataRef inMetaData, QTMetaDataItem inItem, QTPropertyClass inPropClass, QTPropertyID inPropID, ByteCount inPropValueSize, QTPropertyValuePtr outPropValueAddress, ByteCount *outPropValueSizeUsed),
                 (inMetaData, inItem, inPropClass, inPropID, inPropValueSize, outPropValueAddress, outPropValueSizeUsed))
QTML_TRACED_CALL(OSStatus, QTMetaDataGetItemValue,
                 (QTMetaDataRef inMetaData, QTMetaDataItem inItem, UInt8 *outValuePtr, ByteCount inValueSize, ByteCount *outActualSize),
                 (inMetaData, inItem, outValuePtr, inValueSize, outActualSize))
QTML_TRACED_CALL(OSStatus, QTMetaDataGetNextItem,
                 (QTMetaDataRef inMetaData, QTMetaDataStorageFormat inMetaDataFormat, QTMetaDataItem inCurrentItem, QTMetaDataKeyFormat inKeyFormat, const UInt8 *inKeyPtr, ByteCount inKeySize, QTMetaDataItem *outNextItem),
                 (inMetaData, inMetaDataFormat, inCurrentItem, inKeyFormat, inKeyPtr, inKeySize, outNextItem))
QTML_TRACED_CALL(void, QTMetaDataRelease, (QTMetaDataRef inMetaData), (inMetaData))
QTML_TRACED_CALL(OSErr, QTDisposeAtomContainer, (QTAtomContainer atomData), (atomData))
QTML_TRACED_CALL(ComponentResult, QTGetComponentProperty,
                 (ComponentInstance inComponent, ComponentPropertyClass inPropClass, ComponentPropertyID inPropID, ByteCount inPropValueSize, ComponentValuePtr outPropValueAddress, ByteCount *outPropValueSizeUsed),
                 (inComponent, inPropClass, inPropID, inPropValueSize, outPropValueAddress, outPropValueSizeUsed))
QTML_TRACED_CALL(OSErr, QTNewAtomContainer, (QTAtomContainer *atomData), (atomData))
QTML_TRACED_CALL(OSErr, QTNewGWorldFromPtr,
                 (GWorldPtr *gw, OSType pixelFormat, const Rect *boundsRect, CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, void *baseAddr, int32_t rowBytes),
                 (gw, pixelFormat, boundsRect, cTable, aGDevice, flags, baseAddr, rowBytes))
QTML_TRACED_CALL(OSStatus, QTSoundDescriptionGetProperty,
                 (SoundDescriptionHandle inDesc, QTPropertyClass inPropClass, QTPropertyID inPropID, ByteCount inPropValueSize, QTPropertyValuePtr outPropValueAddress, ByteCount *outPropValueSizeUsed),
                 (inDesc, inPropClass, inPropID, inPropValueSize, outPropValueAddress, outPropValueSizeUsed))
QTML_TRACED_CALL(OSStatus, QTSoundDescriptionGetPropertyInfo,
                 (SoundDescriptionHandle inDesc, QTPropertyClass inPropClass, QTPropertyID inPropID, QTPropertyValueType *outPropType, ByteCount *outPropValueSize, UInt32 *outPropertyFlags),
                 (inDesc, inPropClass, inPropID, outPropType, outPropValueSize, outPropertyFlags))
QTML_TRACED_CALL(OSErr, RemoveUserData,
                 (UserData theUserData, OSType udType, int32_t index),
                 (theUserData, udType, index))
QTML_TRACED_CALL(void, SampleNumToMediaDecodeTime,
                 (Media theMedia, SInt64 logicalSampleNum, TimeValue64 *sampleDecodeTime, TimeValue64 *sampleDecodeDuration),
                 (theMedia, logicalSampleNum, sampleDecodeTime, sampleDecodeDuration))
QTML_TRACED_CALL(ComponentResult, SCCompressSequenceBegin,
                 (ComponentInstance ci, PixMapHandle src, const Rect *srcRect, ImageDescriptionHandle *desc),
                 (ci, src, srcRect, desc))
QTML_TRACED_CALL(ComponentResult, SCCompressSequenceEnd, (ComponentInstance ci), (ci))
QTML_TRACED_CALL(ComponentResult, SCCompressSequenceFrame,
                 (ComponentInstance ci, PixMapHandle src, const Rect *srcRect, Handle *data, int32_t *dataSize, int16_t *notSyncFlag),
                 (ci, src, srcRect, data, dataSize, notSyncFlag))
QTML_TRACED_CALL(ComponentResult, SCDefaultPixMapSettings,
                 (ComponentInstance ci, PixMapHandle src, int16_t motion),
                 (ci, src, motion))
QTML_TRACED_CALL(ComponentResult, SCGetInfo,
                 (ComponentInstance ci, OSType infoType, void *info),
                 (ci, infoType, info))
QTML_TRACED_CALL(ComponentResult, SCSetInfo,
                 (ComponentInstance ci, OSType infoType, void *info),
                 (ci, infoType, info))
QTML_TRACED_CALL(void, SetGWorld, (CGrafPtr port, GDHandle gdh), (port, gdh))
QTML_TRACED_CALL(void, SetHandleSize, (Handle h, Size newSize), (h, newSize))
QTML_TRACED_CALL(void, SetMovieGWorld,
                 (Movie theMovie, CGrafPtr port, GDHandle gdh),
                 (theMovie, port, gdh))
QTML_TRACED_CALL(void, SetMovieRate, (Movie theMovie, Fixed rate), (theMovie, rate))
QTML_TRACED_CALL(void, SetMovieTimeValue, (Movie theMovie, TimeValue newtime), (theMovie, newtime))
QTML_TRACED_CALL(void, SetPort, (GrafPtr port), (port))
QTML_TRACED_CALL(void, SetTrackEnabled, (Track theTrack, Boolean isEnabled), (theTrack, isEnabled))
QTML_TRACED_CALL(OSErr, SoundConverterBeginConversion, (SoundConverter sc), (sc))
QTML_TRACED_CALL(OSErr, SoundConverterClose, (SoundConverter sc), (sc))
QTML_TRACED_CALL(OSErr, SoundConverterConvertBuffer,
                 (SoundConverter sc, const void *inputPtr, uint32_t inputFrames, void *outputPtr, uint32_t *outputFrames, uint32_t *outputBytes),
                 (sc, inputPtr, inputFrames, outputPtr, outputFrames, outputBytes))
QTML_TRACED_CALL(OSErr, SoundConverterEndConversion,
                 (SoundConverter sc, void *outputPtr, uint32_t *outputFrames, uint32_t *outputBytes),
                 (sc, outputPtr, outputFrames, outputBytes))
QTML_TRACED_CALL(OSErr, SoundConverterFillBuffer,
                 (SoundConverter sc, SoundConverterFillBufferDataUPP fillBufferDataUPP, void *fillBufferDataRefCon, void *outputBuffer, uint32_t outputBufferByteSize, uint32_t *bytesWritten, uint32_t *framesWritten, uint32_t *outputFlags),
                 (sc, fillBufferDataUPP, fillBufferDataRefCon, outputBuffer, outputBufferByteSize, bytesWritten, framesWritten, outputFlags))
QTML_TRACED_CALL(OSErr, SoundConverterGetBufferSizes,
                 (SoundConverter sc, uint32_t inputBytesTarget, uint32_t *inputFrames, uint32_t *inputBytes, uint32_t *outputBytes),
                 (sc, inputBytesTarget, inputFrames, inputBytes, outputBytes))
QTML_TRACED_CALL(OSErr, SoundConverterGetInfo,
                 (SoundConverter sc, OSType selector, void *infoPtr),
                 (sc, selector, infoPtr))
QTML_TRACED_CALL(OSErr, SoundConverterOpen,
                 (const SoundComponentData *inputFormat, const SoundComponentData *outputFormat, SoundConverter *sc),
                 (inputFormat, outputFormat, sc))
QTML_TRACED_CALL(OSErr, SoundConverterSetInfo,
                 (SoundConverter sc, OSType selector, void *infoPtr),
                 (sc, selector, infoPtr))
QTML_TRACED_CALL(void, TerminateQTML, (void), ())
QTML_TRACED_CALL(TimeValue64, TrackTimeToMediaDisplayTime,
                 (TimeValue64 value, Track theTrack),
                 (value, theTrack))
QTML_TRACED_CALL(void, UnlockPixels, (PixMapHandle pm), (pm))
