#pragma once
// The gateway address and the account set name follow from the login page address of the web
// system, e.g. http://host/path/Login.aspx?db=A01&lang=cn gives http://host/path/webservice/api.aspx?
// and A01. Used at start and whenever the settings dialog saves a new login page address.
#include <string>

namespace vanta {

struct GatewayTarget {
    std::string gatewayAddress; // always ends in "webservice/api.aspx?"
    std::string accountSetName;
};

// Positions are counted on the GBK bytes of the address, as the web system counts them:
//  - the gateway address keeps what stands in front of the five characters before the first
//    ".aspx" (nothing when there is no ".aspx" or it stands too near the start);
//  - the account set name is what follows the first "?db=" up to the first "&" after it was cut;
//    with no "?db=" the first three characters are cut instead, and with no "&" it is empty.
GatewayTarget deriveGatewayTarget(const std::string& loginPageAddress);

} // namespace vanta
