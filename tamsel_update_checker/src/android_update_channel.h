#pragma once

// Where the Android release of an application is distributed. This desktop build never reads
// it; it is kept so that one configuration describes every platform of a release.
enum class AndroidUpdateChannel { apk, playStore };
