/*
 * Pins the tape model tables down by shape, by a checksum over their whole content and by listed
 * values, so that a changed number is noticed. The checksum covers all values but cannot say which
 * one moved; the listed rows cover fewer indices but name the table and index that differ. The
 * thresholds are not part of the checksum and have a test of their own, which also holds their
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>

#include "processor/TapeModelTables.h"

namespace
{
// FNV-1a (64 bit) over the single-precision bit patterns of all 16 x 81 values, 4 little-endian bytes each,
// table 0 index 0 first. The expected value is printed by tools/generate_tape_model_tables.py --checksum from the
// calibration tables document, which rounds every decimal to float exactly on its own; a hand edit of the
// generated source (or a compiler rounding a literal differently) changes it.
constexpr std::uint64_t expectedChecksum = 0x9F913225E757A377ull;

std::uint64_t checksumOfTables()
{
    // The standard FNV-1a start value. The products below wrap modulo 2^64, as the hash defines
    // and unsigned arithmetic guarantees.
    std::uint64_t h = 0xCBF29CE484222325ull;

    for (const auto& table : tapeModelTables)
    {
        for (int i = 0; i < table.size(); ++i)
        {
            const float value = table[i];
            std::uint32_t bits = 0;
            // Copying the bytes reads the bit pattern without breaking the aliasing rules. Since
            // bits are hashed, -0.0f in place of 0.0f changes the checksum, although EXPECT_EQ on
            // the two floats would pass.
            std::memcpy (&bits, &value, sizeof (bits));

            for (int byte = 0; byte < 4; ++byte)
            {
                // Shifting takes the low byte first whatever the host's byte order: 1.0f is
                // 0x3F800000 and feeds 00, 00, 80, 3F. The XOR has to come before the
                // multiplication, or the result is a different hash.
                h ^= (bits >> (8 * byte)) & 0xFFu;
                h *= 0x100000001B3ull;
            }
        }
    }

    return h;
}
} // namespace

TEST (TapeModelTables, CountAndSizes)
{
    ASSERT_EQ (tapeModelTableCount, 16);
    ASSERT_EQ (tapeModelTableSize, 81);
    ASSERT_EQ (tapeModelTables.size(), 16u);

    for (size_t t = 0; t < tapeModelTables.size(); ++t)
    {
        EXPECT_EQ (tapeModelTables[t].size(), 81) << "table " << t;

        for (int i = 0; i < tapeModelTables[t].size(); ++i)
            EXPECT_TRUE (std::isfinite (tapeModelTables[t][i])) << "table " << t << " index " << i;
    }
}

TEST (TapeModelTables, ChecksumOfAllValues)
{
    const auto checksum = checksumOfTables();
    // GoogleTest prints the two integers in decimal, so the message repeats the computed one in
    // the notation of the constant.
    EXPECT_EQ (checksum, expectedChecksum) << std::hex << std::uppercase << "computed 0x" << checksum;
}

// Columns: "900"/"15" a0-a3, "900"/"30" a0-a3, "456"/"15" a0-a3, "456"/"30" a0-a3 = tables 0-15.
TEST (TapeModelTables, ValuesOfEveryTable)
{
    // One index read across the tables: values[t] belongs to table t. In the row for index 75 the
    // first four numbers, -7.1, -4.6, -2.8 and 0, are tables 0 to 3.
    struct Row
    {
        int index;
        float values[16];
    };

    const Row rows[] {
        { 0, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
        { 1, { 24.12f, 24.12f, 26.49f, 26.49f, 24.12f, 24.12f, 24.12f, 24.12f,
               24.12f, 24.12f, 24.12f, 24.12f, 24.31f, 24.12f, 24.12f, 24.12f } },
        { 3, { 1.78814e-07f, 1.78814e-07f, 1.78814e-07f, 1.78814e-07f, 1.78814e-07f, 1.78814e-07f, 1.78814e-07f,
               1.78814e-07f, 1.78814e-07f, 1.78814e-07f, 1.78814e-07f, 1.78814e-07f, 1.78814e-07f, 1.78814e-07f,
               1.78814e-07f, 1.78814e-07f } },
        { 14, { 62.89f, 43.84f, 62.89f, 62.89f, 85.62f, 79.58f, 79.58f, 79.58f,
                47.34f, 43.84f, 51.05f, 51.05f, 91.6f, 91.6f, 91.6f, 91.6f } },
        { 20, { 182.3f, 182.3f, 182.3f, 182.3f, 182.3f, 182.3f, 182.3f, 182.3f,
                182.3f, 182.3f, 182.3f, 182.3f, 182.3f, 182.3f, 182.3f, 182.3f } },
        { 40, { 2564.5f, 2615.94f, 2560, 2560, 2397.46f, 2397.46f, 2501.06f, 2501.06f,
                2615.94f, 2615.94f, 2615.94f, 2615.94f, 2615.94f, 2615.94f, 2615.94f, 2615.94f } },
        { 53, { 9210, 9590, 9590, 9590, 9561.79f, 9561.79f, 9561.79f, 9561.79f,
                9911.5f, 9911.5f, 9911.5f, 9911.5f, 11000, 11000, 11000, 11000 } },
        { 57, { -23.5f, -16.1f, -16.1f, -16.1f, -9.4f, -9.4f, -13.4f, -13.4f,
                -18.5f, -13.9f, -13.6f, -13.6f, -19.1f, -12.5f, -12.5f, -12.5f } },
        { 64, { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 69, { 3, 3, 3, 3, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3 } },
        { 70, { 1.14f, 1.14f, 1.14f, 1.14f, 3.98f, 12.94f, 12.94f, 12.94f,
                30.45f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f, 0.35f } },
        { 75, { -7.1f, -4.6f, -2.8f, 0, -4, -3.6f, -2, 0, -6.2f, -4.7f, -2.6f, 0, -6.2f, -3, -1.4f, 0 } },
        { 78, { 0.38f, 1.49f, 0.38f, 0.38f, 0.2f, 0.19f, 0.19f, 0.19f,
                2.24f, 2.24f, 2.74f, 2.74f, 2.84f, 2.84f, 2.84f, 2.84f } },
        { 80, { 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };

    for (const auto& row : rows)
        for (size_t t = 0; t < 16; ++t)
            EXPECT_EQ (tapeModelTables[t][row.index], row.values[t]) << "table " << t << " index " << row.index;
}

TEST (TapeModelTables, SwitchesAreOnInEveryTable)
{
    // channel engine, parallel stereo, bias bands and output dynamics are switched on by every anchor
    for (size_t t = 0; t < tapeModelTables.size(); ++t)
        for (int index : { 67, 68, 71, 74 })
            EXPECT_EQ (tapeModelTables[t][index], 1.0f) << "table " << t << " index " << index;
}

TEST (TapeModelTables, Thresholds)
{
    // Columns are T0 to T3 in dB, from the loudest threshold to the quietest.
    const float expected[4][4] {
        { -14.9f, -18.9f, -22.6f, -50.0f },  // "900" / "15"
        { -13.9f, -17.9f, -22.2f, -50.0f },  // "900" / "30"
        { -12.9f, -18.9f, -22.6f, -50.0f },  // "456" / "15"
        { -13.9f, -19.9f, -24.6f, -40.2f },  // "456" / "30"
    };

    ASSERT_EQ (tapeModelThresholds.size(), 4u);

    for (size_t g = 0; g < 4; ++g)
    {
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ (tapeModelThresholds[g][k], expected[g][k]) << "group " << g << " T" << k;

        // Three neighbouring pairs must fall strictly. A blend between two anchors divides by the
        // gap of their thresholds, as in (-30 + 50) / (-22.6 + 50), so equal neighbours would
        // leave a zone without width.
        for (size_t k = 0; k + 1 < 4; ++k)
            EXPECT_GT (tapeModelThresholds[g][k], tapeModelThresholds[g][k + 1]) << "group " << g;
    }
}
