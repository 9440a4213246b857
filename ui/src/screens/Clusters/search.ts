// Clusters whose name holds the search text, compared in lower case; blank shows all.
export function matchingClusters<C extends { name: string }>(
  clusters: readonly C[],
  search: string,
): C[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return [...clusters];
  return clusters.filter((c) => c.name.toLowerCase().includes(needle));
}
