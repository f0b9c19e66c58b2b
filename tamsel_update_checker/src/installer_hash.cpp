#include "installer_hash.h"

#include <algorithm>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define LUMORA_SHA_EXTENSIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

#ifdef LUMORA_SHA_EXTENSIONS

alignas(16) constexpr std::uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

bool processorHasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}

// The SHA-256 compression of whole 64-byte blocks. The instructions keep the state as the
// word pairs ABEF and CDGH, and take the message four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void
compressBlocks(std::uint32_t state[8], const unsigned char *data, std::size_t blocks) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i words[4];
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i &current = words[group % 4];
            if (group < 4) {
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * group)),
                    byteSwap);
            } else {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four at a time.
                const __m128i &previous = words[(group + 3) % 4];
                __m128i next = _mm_sha256msg1_epu32(current, words[(group + 1) % 4]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(previous, words[(group + 2) % 4], 4));
                current = _mm_sha256msg2_epu32(next, previous);
            }
            __m128i message = _mm_add_epi32(
                current,
                _mm_load_si128(reinterpret_cast<const __m128i *>(roundConstants + 4 * group)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#endif

bool processorIsFast() {
#ifdef LUMORA_SHA_EXTENSIONS
    static const bool fast = processorHasShaExtensions();
    return fast;
#else
    return false;
#endif
}

} // namespace

InstallerHash::InstallerHash() : m_fast(processorIsFast()) {}

void InstallerHash::addData(QByteArrayView bytes) {
    if (!m_fast) {
        m_portable.addData(bytes);
        return;
    }
#ifdef LUMORA_SHA_EXTENSIONS
    if (bytes.isEmpty())
        return;
    auto data = reinterpret_cast<const unsigned char *>(bytes.data());
    auto size = std::size_t(bytes.size());
    m_length += size;
    if (m_pending > 0) {
        const std::size_t taken = std::min(size, sizeof m_block - m_pending);
        std::memcpy(m_block + m_pending, data, taken);
        m_pending += taken;
        data += taken;
        size -= taken;
        if (m_pending < sizeof m_block)
            return;
        compressBlocks(m_state, m_block, 1);
        m_pending = 0;
    }
    compressBlocks(m_state, data, size / 64);
    m_pending = size % 64;
    std::memcpy(m_block, data + size - m_pending, m_pending);
#else
    Q_UNUSED(bytes);
#endif
}

QByteArray InstallerHash::result() const {
    if (!m_fast)
        return m_portable.result();
    QByteArray digest(32, '\0');
#ifdef LUMORA_SHA_EXTENSIONS
    // The padding: 0x80, zeros, and the length in bits as a big-endian 64-bit number at the
    // end of the last block.
    std::uint32_t state[8];
    std::memcpy(state, m_state, sizeof state);
    unsigned char tail[128] = {};
    std::memcpy(tail, m_block, m_pending);
    tail[m_pending] = 0x80;
    const std::size_t tailSize = m_pending < 56 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t(m_length) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    compressBlocks(state, tail, tailSize / 64);
    for (int i = 0; i < 32; ++i)
        digest[i] = char(state[i / 4] >> (24 - 8 * (i % 4)));
#endif
    return digest;
}
