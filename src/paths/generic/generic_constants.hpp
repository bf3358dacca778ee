// The constants of the shared vector kernel (generic_number.hpp), one lane
// of 64 bits each as written, and the results of its operations that give
// more than one value. Each vector path includes this file inside its own
// namespace, after it has defined `vec`, `lane_mask`, `lane_constant` (a
// value in every lane) and `byte_constant` (a value in every byte), and adds
// its own constants in a struct derived from `shared_constants`. Not meant to be included
// anywhere else: no include guard, no includes.

struct shared_constants {
    vec points = byte_constant('.');
    vec zero_chars = byte_constant('0');
    vec zero_char = lane_constant('0');
    vec five_char = lane_constant('5');
    vec line_break = lane_constant('\n');
    vec one = lane_constant(1);
    vec seven = lane_constant(7);
    vec eight = lane_constant(8);
    // Lengths and places in a word counted in bits, 8 to a character: the
    // last digit before a point that comes 7th is the 6th character, after
    // five; an integer of six digits is shorter than seven characters; the
    // last of a word's 8 bytes starts after seven.
    vec bits_in_five_chars = lane_constant(5 * 8);
    vec bits_in_six_chars = lane_constant(6 * 8);
    vec bits_in_seven_chars = lane_constant(7 * 8);
    vec sixty_four = lane_constant(64);
    vec eighty = lane_constant(80);
    vec low_byte = lane_constant(0xFF);
    vec last_byte = lane_constant(0xFF00000000000000);
    vec first_seven = lane_constant(0x00FFFFFFFFFFFFFF);
    // White space and digits, as bit sets over characters 0 to 63.
    vec blanks = lane_constant(1ULL << ' ' | 1ULL << '\t' | 1ULL << '\n' | 1ULL << '\v' | 1ULL << '\f' | 1ULL << '\r');
    vec digits = lane_constant(0x3FFULL << '0');
    vec point_places = lane_constant(0xB8B0A8A098908880);  // 128 + 8 i in byte i
    vec point_offset = lane_constant(128);
    vec after_two = lane_constant(0xFFFFFFFFFFFF0000);
    vec third_to_sixth = lane_constant(0x0000FFFFFFFF0000);
    // `near_half` (digit_number.hpp).
    vec below_half_first = lane_constant(static_cast<unsigned char>(below_half[0]));
    vec below_half_second = lane_constant(static_cast<unsigned char>(below_half[1]));
    vec above_half_first = lane_constant(static_cast<unsigned char>(above_half[0]));
    vec above_half_second = lane_constant(static_cast<unsigned char>(above_half[1]));
};

// A path's constants, through a pointer that the compiler cannot see into,
// so that each use reads its constant as a memory operand of the
// instruction (or once into a register). Seeing their values, GCC builds
// each anew from an immediate at every use, with up to three instructions
// (on AVX-512 a move and a broadcast, which compete with the kernel's
// compares for one execution port), or keeps copies on the stack.
template <class Constants>
[[gnu::always_inline]] inline const Constants& hidden(const Constants& constants)
{
    const Constants* pointer = &constants;
    asm("" : "+r"(pointer));
    return *pointer;
}

// load_words: the 8 characters of each word, then the 8 after them.
struct loaded {
    vec low;
    vec high;
};

// read_sign: 8 in each lane that starts with a sign, and the lanes of a
// '-' as bits.
struct sign_read {
    vec bits;
    unsigned negative;
};

struct tie_sides {
    lane_mask above;  // the nearest double lies above the decimal
    lane_mask on;     // on it
};

struct rounded_text {
    vec text;
    vec last_bits;          // 8 times the place of the last character written
    lane_mask carried_out;  // the carry passed the first digit
};
