/*
 * Checks a net held in memory and its store file. Evaluate turns a byte buffer of four bytes per
 * input into one sum that is expected in the neurons looked at, and the setter is tried at both
 * ends of its index range. The store tests write a file first, let a net open it, and look at the
 * file only after that net is gone.
 */
#include "search/CNeuralNet.h"

#include "core/CStringObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::filesystem::path TempStore(const char* name)
{
    auto dir = std::filesystem::temp_directory_path() / "tovix_neuralnet_test";
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    // A file left by an earlier run would otherwise decide the outcome; remove does not fail when
    // there is none.
    std::filesystem::remove(path);
    return path;
}

}  // namespace

TEST(CNeuralNet, EvaluateFeedsEveryHiddenNeuronTheSumOfTheInputs)
{
    CNeuralNet net;
    std::vector<uint8_t> white(CNeuralNet::kInputs * 4, 255), black(CNeuralNet::kInputs * 4, 0);
    // The three refused calls must leave the neuron inputs at 0, which the check after them reads.
    EXPECT_FALSE(net.Evaluate(white.data(), 0));
    EXPECT_FALSE(net.Evaluate(nullptr, int32_t(white.size())));
    EXPECT_FALSE(net.Evaluate(white.data(), int32_t(white.size()) - 1));   // too short to read
    EXPECT_FLOAT_EQ(net.HiddenInput(0), 0.0f);
    ASSERT_TRUE(net.Evaluate(white.data(), int32_t(white.size())));
    EXPECT_FLOAT_EQ(net.HiddenInput(0), 19200.0f);
    EXPECT_FLOAT_EQ(net.HiddenInput(63), 19200.0f);
    // Black after white must give 0, so each call starts its sum afresh instead of adding to the
    // 19200.
    ASSERT_TRUE(net.Evaluate(black.data(), int32_t(black.size())));
    EXPECT_FLOAT_EQ(net.HiddenInput(17), 0.0f);
}

TEST(CNeuralNet, HiddenInputsAreIndexChecked)
{
    CNeuralNet net;
    EXPECT_TRUE(net.SetHiddenInput(0, 2.5f));
    EXPECT_FLOAT_EQ(net.HiddenInput(0), 2.5f);
    EXPECT_TRUE(net.SetHiddenInput(63, 1.0f));
    // Valid indexes run from 0 to 63.
    EXPECT_FALSE(net.SetHiddenInput(64, 1.0f));
    EXPECT_FALSE(net.SetHiddenInput(-1, 1.0f));
}

TEST(CNeuralNet, StoreFileOfTheWrongSizeIsReplacedByZeros)
{
    const auto path = TempStore("wrong.bin");
    // The unnamed stream closes at the end of this statement, so all 100 bytes are on disk before
    // the net opens the file.
    std::ofstream(path, std::ios::binary) << std::string(100, 'x');
    {
        CNeuralNet net;
        EXPECT_TRUE(net.OpenStore(new CStringObject(path.string().c_str())));
    }
    EXPECT_EQ(std::filesystem::file_size(path), 19200u);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(19200);
    in.read(bytes.data(), 19200);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char b) { return b == 0; }));
}

TEST(CNeuralNet, StoreFileOfTheRightSizeIsReadAndWrittenBack)
{
    const auto path = TempStore("kept.bin");
    std::string content(19200, '\0');
    // One byte that is not zero tells a block read from the file from a zeroed one.
    content[5] = 'k';
    std::ofstream(path, std::ios::binary) << content;
    {
        CNeuralNet net;
        EXPECT_TRUE(net.OpenStore(new CStringObject(path.string().c_str())));
        EXPECT_EQ(net.StoredBlock()[5], 'k');
    }
    EXPECT_EQ(std::filesystem::file_size(path), 19200u);
    CNeuralNet net;
    EXPECT_FALSE(net.OpenStore(nullptr));
}
