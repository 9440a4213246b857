<?php
// A SOAP peer in PHP's own non-WSDL mode with the TradeTracker service namespace: it decodes
// our RPC/encoded envelopes itself and answers in its own encoding. The sign-in keeps the
// customer in a PHP session, so later calls work only with the cookie relayed.

function signed_in() {
  session_start();
  if (!isset($_SESSION['customer'])) {
    throw new SoapFault('SOAP-ENV:Client', 'Not authenticated');
  }
}

function product($id, $ean, $name) {
  return (object) [
    'ID' => $id,
    'name' => $name,
    'price' => 19.5,
    'currency' => 'EUR',
    'productURL' => "https://tc.tradetracker.net/?p=$id",
    'categories' => [(object) ['name' => 'Audio']],
    'additional' => [(object) ['name' => 'EAN', 'value' => $ean],
                     (object) ['name' => 'brand', 'value' => 'Acme']],
  ];
}

class Affiliate {
  public function authenticate($customerID, $passphrase, $sandbox, $demo) {
    if ($customerID !== 12345 || $passphrase !== 'p&ss<word>' || $sandbox !== false) {
      throw new SoapFault('SOAP-ENV:Client', ' Invalid customerID or passphrase ');
    }
    session_start();
    $_SESSION['customer'] = $customerID;
  }

  public function getFeeds($affiliateSiteID) {
    signed_in();
    if ($affiliateSiteID !== 678) {
      throw new SoapFault('SOAP-ENV:Client', 'Unknown affiliate site');
    }
    return [(object) ['ID' => 7, 'name' => 'Shop & Co', 'productCount' => 120],
            (object) ['ID' => 8, 'name' => 'Other', 'productCount' => 3]];
  }

  public function getFeedProducts($affiliateSiteID, $options) {
    signed_in();
    $all = [product(1, '8710000000001', 'Radio & TV'), product(2, '8710000000002', 'Speaker')];
    $q = isset($options->q) ? $options->q : '';
    $out = [];
    foreach ($all as $p) {
      if ($q === '' || stripos($p->name, $q) !== false || $p->additional[0]->value === $q) {
        $out[] = $p;
      }
    }
    $offset = isset($options->offset) ? $options->offset : 0;
    $limit = isset($options->limit) ? $options->limit : 100;
    if (!is_int($offset) || !is_int($limit)) {
      throw new SoapFault('SOAP-ENV:Client', 'limit and offset must be integers');
    }
    return array_slice($out, $offset, $limit);
  }
}

$server = new SoapServer(null, ['uri' => 'https://ws.tradetracker.com/soap/affiliate']);
$server->setClass('Affiliate');
$server->handle();
