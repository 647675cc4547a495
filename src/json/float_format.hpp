#pragma once

#include <string>

namespace velloquin::json {

// The float form of every JSON text the system writes: the shortest digits that
// read back as the same double, in plain notation when the first significant
// digit's exponent lies in -5..15 ("24.0", "0.00001", "1000000000000000.0") and
// in exponent notation with a sign otherwise ("1e+16", "1.5e-7", "5e-324").
// Zero is "0.0", negative zero "-0.0"; NaN and the infinities are "null".
void append_json_float(std::string& out, double value);
std::string json_float_text(double value);

// The form a refused float takes inside a reading error ("floating point `1.5`"):
// the same digits and layout, but an exponent carries no plus sign ("1e21",
// "1.5e-7"), so it always shows a decimal point or an exponent. JSON cannot
// carry NaN or infinity; should one arrive here it reads "NaN", "inf" or "-inf".
void append_message_float(std::string& out, double value);
std::string format_float_for_message(double value);

}  // namespace velloquin::json
