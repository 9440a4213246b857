#pragma once
// Large network answers for the affiliate benchmarks: a TradeTracker SOAP answer and an Awin
// CSV product feed of about the given size, and a Rakuten search answer of the given number of
// items. Feed product n carries the EAN "8712345" + n.
#include <string>

namespace bench {

inline std::string soap_answer(std::size_t bytes) {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:ns1=\"urn:affiliate\"><SOAP-ENV:Body><ns1:getFeedProductsResponse><feedProducts>";
  for (int i = 0; doc.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    doc += "<item xsi:type=\"ns1:FeedProduct\"><identifier>SKU-" + n +
           "</identifier><name>Tunnel tent &amp; groundsheet " + n +
           "</name><price>149.95</price><productURL>https://tc.example/?c=1&amp;m=2&amp;u=%2Fp%2F" +
           n + "</productURL><description><![CDATA[Four-person tent, <b>3 kg</b>, model " + n +
           "]]></description><additional><item><name>EAN</name><value>87123456" + n +
           "</value></item><item><name>brand</name><value>Vango</value></item></additional></item>";
  }
  return doc + "</feedProducts></ns1:getFeedProductsResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

inline std::string rakuten_answer(std::size_t items) {
  std::string doc =
      "<?xml version=\"1.0\"?><result TotalMatches=\"" + std::to_string(items) + "\">";
  for (std::size_t i = 0; i < items; ++i)
    doc += "<item><linkname>P" + std::to_string(i) + "</linkname></item>";
  return doc + "</result>";
}

inline std::string product_feed(std::size_t bytes) {
  std::string csv =
      "aw_deep_link,product_name,aw_product_id,description,search_price,currency,brand_name,ean\n";
  for (int i = 0; csv.size() < bytes; ++i) {
    std::string n = std::to_string(i);
    csv += "https://www.awin1.com/pclick.php?p=" + n + "&a=2&m=3,\"Tent \"\"Explorer\"\" " + n +
           "\"," + n + ",\"Roomy tent, with porch and two doors, for four people\",\"149,95\"," +
           "EUR,Vango,8712345" + n + "\r\n";
  }
  return csv;
}

}  // namespace bench
