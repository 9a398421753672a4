/*
 * Builds the text of a package manifest by joining fixed XML with the values in the settings. The
 * settings' version picks one of two whole templates, which differ in their namespaces, in the
 * spelling of an attribute and in how they state the passing score. Title, launch address and file
 * names are escaped on their way in, while the score goes in as a number. Nothing is kept between
 * calls and nothing is written to disk: the caller gets the finished string.
 */
#include "program/package_manifest.h"

namespace talmiro {

namespace {

// Works in one pass over the source, so the ampersands it inserts are not escaped again: "A&B"
// gives "A&amp;B". The result fits both element text and the double-quoted attributes used below;
// apostrophes stay as they are, so it would not do for a single-quoted attribute.
std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                // Bytes of multi-byte UTF-8 characters pass here unchanged, so such characters
                // stay whole.
                escaped += c;
        }
    }
    return escaped;
}

// Both templates put this inside their resource element, in the order of the list; an empty list
// adds nothing.
std::string fileElements(const ManifestSettings& settings) {
    std::string files;
    for (const std::string& file : settings.files) {
        files += "      <file href=\"" + xmlEscaped(file) + "\"/>\n";
    }
    return files;
}

// The passing score as a fraction of the most, as 2004 states it ("0.8").
std::string fraction(int percent) {
    // The digits below are read as hundredths, which holds only under 100: 100 itself would come
    // out as "0.100".
    if (percent >= 100) {
        return "1";
    }
    const std::string digits = std::to_string(percent);
    // A single digit needs the extra zero: 5 gives "0.05", not "0.5".
    std::string text = percent < 10 ? "0.0" + digits : "0." + digits;
    // Drops closing zeros: 80 goes from "0.80" to "0.8".
    while (text.back() == '0' && text.size() > 2) {
        text.pop_back();
    }
    // For 0 the loop strips "0.00" down to "0.", which becomes plain "0".
    return text == "0." ? "0" : text;
}

}  // namespace

// No schemaLocation: the package carries no schema files, which platforms take as they come.
std::string scormManifest(const ManifestSettings& settings) {
    const std::string title = xmlEscaped(settings.title);
    // A launch address with several options holds "&", which must be escaped inside the href
    // attribute.
    const std::string launch = xmlEscaped(settings.launch);
    if (settings.version == ScormVersion::V1_2) {
        // The identifiers must agree within the template: the default names the organization, and
        // the item's identifierref names the resource. Here the score is the whole percent, such
        // as 80.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<manifest identifier=\"talmiro-lesson\" version=\"1.0\"\n"
               "    xmlns=\"http://www.imsproject.org/xsd/imscp_rootv1p1p2\"\n"
               "    xmlns:adlcp=\"http://www.adlnet.org/xsd/adlcp_rootv1p2\">\n"
               "  <metadata>\n"
               "    <schema>ADL SCORM</schema>\n"
               "    <schemaversion>1.2</schemaversion>\n"
               "  </metadata>\n"
               "  <organizations default=\"talmiro-organization\">\n"
               "    <organization identifier=\"talmiro-organization\">\n"
               "      <title>" +
               title +
               "</title>\n"
               "      <item identifier=\"talmiro-item\" identifierref=\"talmiro-page\">\n"
               "        <title>" +
               title +
               "</title>\n"
               "        <adlcp:masteryscore>" +
               std::to_string(settings.masteryPercent) +
               "</adlcp:masteryscore>\n"
               "      </item>\n"
               "    </organization>\n"
               "  </organizations>\n"
               "  <resources>\n"
               "    <resource identifier=\"talmiro-page\" type=\"webcontent\" "
               "adlcp:scormtype=\"sco\" href=\"" +
               launch + "\">\n" + fileElements(settings) +
               "    </resource>\n"
               "  </resources>\n"
               "</manifest>\n";
    }
    // XML names are case-sensitive: this template has scormType where the other has scormtype.
    // With satisfiedByMeasure true, the objective is met by reaching the minimum measure, so 80
    // percent is stated as 0.8.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<manifest identifier=\"talmiro-lesson\" version=\"1\"\n"
           "    xmlns=\"http://www.imsglobal.org/xsd/imscp_v1p1\"\n"
           "    xmlns:adlcp=\"http://www.adlnet.org/xsd/adlcp_v1p3\"\n"
           "    xmlns:imsss=\"http://www.imsglobal.org/xsd/imsss\">\n"
           "  <metadata>\n"
           "    <schema>ADL SCORM</schema>\n"
           "    <schemaversion>2004 4th Edition</schemaversion>\n"
           "  </metadata>\n"
           "  <organizations default=\"talmiro-organization\">\n"
           "    <organization identifier=\"talmiro-organization\">\n"
           "      <title>" +
           title +
           "</title>\n"
           "      <item identifier=\"talmiro-item\" identifierref=\"talmiro-page\">\n"
           "        <title>" +
           title +
           "</title>\n"
           "        <imsss:sequencing>\n"
           "          <imsss:objectives>\n"
           "            <imsss:primaryObjective objectiveID=\"talmiro-passed\" "
           "satisfiedByMeasure=\"true\">\n"
           "              <imsss:minNormalizedMeasure>" +
           fraction(settings.masteryPercent) +
           "</imsss:minNormalizedMeasure>\n"
           "            </imsss:primaryObjective>\n"
           "          </imsss:objectives>\n"
           "        </imsss:sequencing>\n"
           "      </item>\n"
           "    </organization>\n"
           "  </organizations>\n"
           "  <resources>\n"
           "    <resource identifier=\"talmiro-page\" type=\"webcontent\" "
           "adlcp:scormType=\"sco\" href=\"" +
           launch + "\">\n" + fileElements(settings) +
           "    </resource>\n"
           "  </resources>\n"
           "</manifest>\n";
}

}  // namespace talmiro
