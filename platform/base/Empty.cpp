// The Qt-free side of the platform layer is header-only so far.
