// The host's system-FFmpeg readers and writers (not built yet).
