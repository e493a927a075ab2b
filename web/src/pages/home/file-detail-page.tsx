// The file detail route inside the home page.
import { useParams } from 'react-router';

export default function FileDetailPage() {
  const { fileId } = useParams();
  return <section data-page="home-detail" data-file-id={fileId ?? ''} />;
}
