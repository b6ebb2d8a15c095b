#pragma once

#include <QString>

// What one audio file holds, as far as the host's audio library can tell.
struct AudioFileInfo
{
    enum Container
    {
        Unreadable, // the file cannot be opened for reading
        NotAudio,   // opened, but does not decode as audio
        Wav,        // RIFF WAVE, the extensible form included
        Mp3,        // MPEG audio layer III
        OtherAudio, // any other audio the library decodes (AIFF, FLAC, MPEG layer II...)
    };

    Container container = Unreadable;
    QString reason;       // why the file is Unreadable or NotAudio, in a few words
    QString formatName;   // the library's name of the container, e.g. "AIFF (Apple/SGI)"
    QString encodingName; // the library's name of the encoding, e.g. "32 bit float"
    int pcmBits = 0;      // bits per sample of integer PCM; 0 for any other encoding
    int sampleRate = 0;   // frames per second
    int channels = 0;
    qint64 frames = 0; // sample frames; an MP3's as libsndfile's decoder yields them

    // WAV only: the extensible header (format tag 0xFFFE) in place of plain
    // PCM's, and the data chunk's size as its header declares it against the
    // bytes of it the file holds (both -1 where there is no data chunk).
    bool extensible = false;
    qint64 declaredDataBytes = -1;
    qint64 presentDataBytes = -1;

    // MP3 only: the frame count its Xing/Info header gives (-1 without one)
    // and the MPEG frames that follow that header (-1 where not walked). They
    // differ where the header is wrong; `frames` then counts every frame there.
    qint64 mp3HeaderFrames = -1;
    qint64 mp3Frames = -1;
    // MP3 only: the byte where its frames stop following one another cleanly
    // (lost sync, a cut, garbage), -1 where they run to the end. `frames` is
    // then what the decoder makes of it.
    qint64 mp3BrokenAt = -1;
};
